// The IM service's chatrooms and channels: joining and leaving a chatroom
// and reading its info and members from the server; creating, changing,
// destroying, searching and listening to channels, the stored channel read,
// and the own and listened channel settings.
#include <string>
#include <utility>
#include <vector>

#include "LegacyIM/Service/IMCreateChannelCallback.h"
#include "LegacyIM/Service/IMGeneralOperationCallback.h"
#include "LegacyIM/Service/IMGetChatroomInfoCallback.h"
#include "LegacyIM/Service/IMGetChatroomMemberInfoCallback.h"
#include "LegacyIM/Service/IMSearchChannelCallback.h"
#include "LegacyIM/Service/QuorvelConversationTarget.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "core/proto/src/db/message_db.h"
#include "platform/dispatch/global_queues.h"

namespace {

using quorvel_service::Clamp32;

constexpr char kSet[] = "1";

QuorvelCore& Core() { return QuorvelCore::current(); }
core::stn::MessageDB& Store() { return *core::stn::MessageDB::Instance(); }

IMGeneralOperationCallback* Adapter(QuorvelIMService::SuccessBlock success,
                                    QuorvelIMService::ErrorBlock error) {
  return new IMGeneralOperationCallback(std::move(success), std::move(error));
}

}  // namespace

void QuorvelIMService::joinChatroom(const std::string& chatroomId, SuccessBlock success,
                                    ErrorBlock error) {
  // The core only learns of the joined chatroom from the answer; until then
  // the service holds every other join back, so two early joins cannot both
  // go out. The hold ends when the answer reaches the caller, or when the
  // answer is dropped unrun with the adapter.
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (chatroom_join_ == 0) ticket = chatroom_join_ = ++chatroom_join_tickets_;
  }
  if (ticket == 0) {
    // Refused as the core refuses a join while one is joined.
    Adapter(std::move(success), std::move(error))->onFailure(kErrorRefusedRequest);
    return;
  }
  auto end = [this, ticket] {
    std::lock_guard<std::mutex> lock(mutex_);
    if (chatroom_join_ == ticket) chatroom_join_ = 0;
  };
  std::shared_ptr<void> hold(nullptr, [end](void*) { end(); });
  SuccessBlock joined = [end, hold, success = std::move(success)] {
    end();
    if (success) success();
  };
  ErrorBlock failed = [end, hold, error = std::move(error)](int code) {
    end();
    if (error) error(code);
  };
  hold.reset();
  Core().JoinChatroom(chatroomId, Adapter(std::move(joined), std::move(failed)));
}

void QuorvelIMService::quitChatroom(const std::string& chatroomId, SuccessBlock success,
                                    ErrorBlock error) {
  Core().QuitChatroom(chatroomId, Adapter(std::move(success), std::move(error)));
}

void QuorvelIMService::getChatroomInfo(const std::string& chatroomId, int64_t updatedAt,
                                       ChatroomInfoSuccessBlock success, ErrorBlock error) {
  Core().GetChatroomInfo(
      chatroomId, updatedAt,
      new IMGetChatroomInfoCallback(chatroomId, std::move(success), std::move(error)));
}

void QuorvelIMService::getChatroomMemberInfo(const std::string& chatroomId, int32_t maxCount,
                                             ChatroomMemberInfoSuccessBlock success,
                                             ErrorBlock error) {
  Core().GetChatroomMemberInfo(
      chatroomId, maxCount < 1 ? kDefaultChatroomMemberCount : maxCount,
      new IMGetChatroomMemberInfoCallback(std::move(success), std::move(error)));
}

void QuorvelIMService::createChannel(const std::string& name, const std::string& avatar,
                                     int32_t status, const std::string& description,
                                     const std::optional<std::string>& extra,
                                     ChannelInfoSuccessBlock success, ErrorBlock error) {
  Core().CreateChannel("", name, avatar, status, description, extra.value_or(""), "", "",
                       new IMCreateChannelCallback(std::move(success), std::move(error)));
}

void QuorvelIMService::destroyChannel(const std::string& channelId, SuccessBlock success,
                                      ErrorBlock error) {
  Core().DestroyChannel(channelId, Adapter(std::move(success), std::move(error)));
}

std::shared_ptr<QuorvelChannelInfo> QuorvelIMService::getChannelInfo(const std::string& channelId,
                                                                     bool refresh) {
  return QuorvelCoreInfoConversions::channelInfo(Store().GetChannelInfo(channelId, refresh));
}

void QuorvelIMService::modifyChannelInfo(const std::string& channelId, int64_t type,
                                         const std::string& newValue, SuccessBlock success,
                                         ErrorBlock error) {
  Core().ModifyChannelInfo(channelId, Clamp32(type), newValue,
                           Adapter(std::move(success), std::move(error)));
}

void QuorvelIMService::searchChannel(const std::string& keyword, SearchChannelSuccessBlock success,
                                     ErrorBlock error) {
  // The search adapter answers on the core's thread; callers read main-queue
  // state in their blocks, so the answer moves there first.
  auto found = [success = std::move(success)](const ChannelInfos& channels) {
    if (!success) return;
    platform::dispatch::MainQueue().Async([success, channels] { success(channels); });
  };
  auto failed = [error = std::move(error)](int code) {
    if (!error) return;
    platform::dispatch::MainQueue().Async([error, code] { error(code); });
  };
  Core().SearchChannel(keyword, true,
                       new IMSearchChannelCallback(std::move(found), std::move(failed)));
}

void QuorvelIMService::listenChannel(const std::string& channelId, bool listen,
                                     SuccessBlock success, ErrorBlock error) {
  Core().ListenChannel(channelId, listen, Adapter(std::move(success), std::move(error)));
}

bool QuorvelIMService::isListenedChannel(const std::string& channelId) {
  return getUserSetting(kScopeListenedChannel, channelId) == kSet;
}

std::vector<std::string> QuorvelIMService::getMyChannels() {
  return getUserSettingKeysSet(kScopeMyChannel);
}

std::vector<std::string> QuorvelIMService::getListenedChannels() {
  return getUserSettingKeysSet(kScopeListenedChannel);
}
