// The channel requests: create, modify, destroy, search, listen and the pull
// of one channel. The answers of create, modify and destroy change the stored
// channel; search and pull answers are handed on, and the pull's receiver
// (the store's) keeps what it pulled. Results arrive once, later, on the
// "core::stn" thread.
#ifndef CORE_PROTO_SRC_BUSINESS_CHANNEL_OPERATIONS_H_
#define CORE_PROTO_SRC_BUSINESS_CHANNEL_OPERATIONS_H_

#include <cstdint>
#include <string>

#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/event_callbacks.h"

namespace core::stn {

// The server names the new channel; it is stored with that id and the account
// as its owner.
void CreateChannel(const std::string& channelId, const std::string& name, const std::string& avatar,
                   int status, const std::string& description, const std::string& extra,
                   const std::string& secret, const std::string& callbackUrl,
                   CreateChannelCallback* callback);
// |fieldType| as the store's channel modification types.
void ModifyChannelInfo(const std::string& channelId, int fieldType, const std::string& newValue,
                       GeneralOperationCallback* callback);
void DestroyChannel(const std::string& channelId, GeneralOperationCallback* callback);
void SearchChannel(const std::string& keyword, int fuzzy, SearchChannelCallback* callback);
// |listen| non-zero subscribes, 0 unsubscribes.
void ListenChannel(const std::string& channelId, int listen, GeneralOperationCallback* callback);
// |updateDt|: the update time of the stored channel (0: not stored). The
// answer reaches |callback| as a list of that one channel.
void PullChannelInfo(const std::string& channelId, int64_t updateDt,
                     GetChannelInfoCallback* callback);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_CHANNEL_OPERATIONS_H_
