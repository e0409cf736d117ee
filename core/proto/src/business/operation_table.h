// The operations that the client bridge and the message store reach through
// one table rather than by name: the message send, the group changes and the
// user and group pulls. Every other operation is a plain function. The table
// is constant and filled before main; an entry is null until its operation is
// built into the layer.
#ifndef CORE_PROTO_SRC_BUSINESS_OPERATION_TABLE_H_
#define CORE_PROTO_SRC_BUSINESS_OPERATION_TABLE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// (id, update time) of each user or group to pull.
using PullItems = std::vector<std::pair<std::string, int64_t>>;

struct OperationTable {
  void (*SendMessage)(const TMessage& message, SendMsgCallback* callback, int expireDuration);
  void (*CreateGroup)(const std::string& groupId, const std::string& name,
                      const std::string& avatar, int type, const std::vector<std::string>& members,
                      const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                      CreateGroupCallback* callback);
  void (*AddMembers)(const std::string& groupId, const std::vector<std::string>& members,
                     const std::vector<int32_t>& notifyLines, const TMessageContent& notifyContent,
                     GeneralOperationCallback* callback);
  void (*KickoffMembers)(const std::string& groupId, const std::vector<std::string>& members,
                         const std::vector<int32_t>& notifyLines,
                         const TMessageContent& notifyContent, GeneralOperationCallback* callback);
  void (*QuitGroup)(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                    const TMessageContent& notifyContent, GeneralOperationCallback* callback);
  void (*DismissGroup)(const std::string& groupId, const std::vector<int32_t>& notifyLines,
                       const TMessageContent& notifyContent, GeneralOperationCallback* callback);
  void (*PullGroupInfo)(const PullItems& groups, GetGroupInfoCallback* callback);
  void (*ModifyGroupInfo)(const std::string& groupId, int type, const std::string& newValue,
                          const std::vector<int32_t>& notifyLines,
                          const TMessageContent& notifyContent, GeneralOperationCallback* callback);
  void (*ModifyGroupAlias)(const std::string& groupId, const std::string& memberId,
                           const std::string& alias, const std::vector<int32_t>& notifyLines,
                           const TMessageContent& notifyContent,
                           GeneralOperationCallback* callback);
  void (*PullGroupMembers)(const std::string& groupId, int64_t updateDt);
  void (*TransferGroup)(const std::string& groupId, const std::string& newOwner,
                        const std::vector<int32_t>& notifyLines,
                        const TMessageContent& notifyContent, GeneralOperationCallback* callback);
  void (*PullUserInfo)(const PullItems& users, GetUserInfoCallback* callback);
};

const OperationTable& Operations();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_OPERATION_TABLE_H_
