/*
 * Builds the request record of a channel operation and hands it to PublishTask with its topic and
 * a heap-made answer object; no result is returned to the caller. Create, modify and destroy give
 * that object copies of what they asked for, because the answer has to change the stored channel
 * long after the arguments are gone. Static initialisation also registers PullChannelInfo with the
 * store, so a lookup there can start a pull here.
 */
#include "core/proto/src/business/channel_operations.h"

#include <memory>

#include "core/app/app.h"
#include "core/proto/src/Proto/protocol_channel.h"
#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/business/channel_publish_callbacks.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/db/message_db.h"

namespace core::stn {
namespace {

// The store starts channel pulls through this hook from program start on.
const bool kChannelPullInstalled = [] {
  // The constant only gives this call a place to run during static initialisation, before main, so
  // MessageDB::Instance() has to work that early. The hook exists only in programs that link this
  // object file.
  MessageDB::Instance()->setChannelPull(PullChannelInfo);
  return true;
}();

}  // namespace

void CreateChannel(const std::string& channelId, const std::string& name, const std::string& avatar,
                   int status, const std::string& description, const std::string& extra,
                   const std::string& secret, const std::string& callbackUrl,
                   CreateChannelCallback* callback) {
  auto request = std::make_unique<ChannelInfo>();
  request->channel_id = channelId;
  request->name = name;
  request->avatar = avatar;
  request->state_flags = status;
  request->description = description;
  request->extra = extra;
  request->secret = secret;
  request->callback_url = callbackUrl;
  request->automatic_state = 0;

  // The same values are kept a second time for the answer, which brings back nothing but the new
  // id. CreateChannelPublishCallback puts that id into this copy and stores it, so a field added
  // to the request has to be added here too or the stored row will lack it.
  TChannelInfo asked;
  asked.channelId = channelId;
  asked.name = name;
  asked.avatar = avatar;
  // The owner goes only into the kept copy; the request leaves its owner field unset.
  asked.ownerUserId = core::app::GetAccountInfo().username;
  asked.status = status;
  asked.channelDescription = description;
  asked.extra = extra;
  asked.secret = secret;
  asked.callbackUrl = callbackUrl;
  asked.updatedAt = 0;
  asked.automatic = 0;
  PublishTask(std::move(request), new CreateChannelPublishCallback(callback, asked),
              kTopicCreateChannel, false);
}

void ModifyChannelInfo(const std::string& channelId, int fieldType, const std::string& newValue,
                       GeneralOperationCallback* callback) {
  auto request = std::make_unique<ModifyChannelInfoRequest>();
  request->channel_id = channelId;
  request->field_type = fieldType;
  request->field_value = newValue;
  PublishTask(std::move(request),
              new ModifyChannelPublishCallback(callback, channelId, fieldType, newValue),
              kTopicModifyChannelInfo, false);
}

void DestroyChannel(const std::string& channelId, GeneralOperationCallback* callback) {
  auto request = std::make_unique<IDBuf>();
  request->value = channelId;
  PublishTask(std::move(request), new DestroyChannelPublishCallback(callback, channelId),
              kTopicDestroyChannel, false);
}

void SearchChannel(const std::string& keyword, int fuzzy, SearchChannelCallback* callback) {
  auto request = std::make_unique<SearchChannelRequest>();
  request->keyword = keyword;
  // Any non-zero value, negative ones included, asks for a fuzzy search.
  request->fuzzy = fuzzy != 0;
  request->page = 0;
  PublishTask(std::move(request), new SearchChannelPublishCallback(callback), kTopicSearchChannel,
              false);
}

void ListenChannel(const std::string& channelId, int listen, GeneralOperationCallback* callback) {
  auto request = std::make_unique<ListenChannelRequest>();
  request->channel_id = channelId;
  request->subscribed = listen != 0 ? 1 : 0;
  PublishTask(std::move(request), new GeneralOperationPublishCallback(callback),
              kTopicListenChannel, false);
}

void PullChannelInfo(const std::string& channelId, int64_t updateDt,
                     GetChannelInfoCallback* callback) {
  auto request = std::make_unique<PullChannelInfoRequest>();
  request->channel_id = channelId;
  // Asks from one below the stored time: 500 becomes 499, and 1 becomes 0. Zero and negative times
  // go out as 0, so the version sent is never negative.
  request->known_version = updateDt >= 1 ? updateDt - 1 : 0;
  PublishTask(std::move(request), new LoadChannelPublishCallback(callback), kTopicPullChannelInfo,
              false);
}

}  // namespace core::stn
