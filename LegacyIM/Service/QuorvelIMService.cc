/*
 * Decodes and registers message contents, looks up display names and sends, inserts or updates
 * messages through the core and its store. Registration fills a map from content type to class,
 * and decoding later finds the factory there. The map and the installed callbacks share one mutex.
 * Callbacks are copied under it and called after it is released, so they may call back into the
 * service. The send overloads all end in one sendMedia that builds the record and gives it to the
 * core, while insert writes straight to the store and reports back what was stored.
 */
#include "LegacyIM/Service/QuorvelIMService.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "LegacyIM/Service/IMSendMessageCallback.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "core/app/app.h"
#include "core/proto/src/db/message_db.h"

namespace {

// Limits instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give
// -1294967296 and could hit another registered type.
int32_t ClampToInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

constexpr int64_t kPrivateConversation = 0;
// Statuses above this one mark a received message in insert.
constexpr int64_t kLastOutgoingStatus = 4;
constexpr int32_t kDirectionReceive = 1;

// The time the core gives a new message: whole seconds, in milliseconds.
int64_t NowWholeSecondsMs() {
  // Casting to seconds cuts off the fraction before scaling back: 1700000000987 ms becomes
  // 1700000000000.
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
             .count() *
         1000;
}

// The record of a new outgoing message by the core's account user.
core::stn::TMessage OutgoingRecord(const QuorvelMessage& message) {
  return QuorvelCoreConversions::messageRecordForSending(message, core::app::GetAccountUserName(),
                                                         NowWholeSecondsMs());
}

}  // namespace

// The static is initialised once even when several threads make the first call together.
QuorvelIMService& QuorvelIMService::sharedQuorvelIMService() {
  // Never destroyed: contents may still be decoded by threads running at exit.
  static QuorvelIMService* service = new QuorvelIMService();
  return *service;
}

// Returns a copy, so changing the result does not affect the registry.
QuorvelIMService::ContentMap QuorvelIMService::MessageContentMaps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_maps_;
}

// Replaces the whole map but does not touch flags already passed to the sink or the store.
void QuorvelIMService::setMessageContentMaps(ContentMap maps) {
  std::lock_guard<std::mutex> lock(mutex_);
  content_maps_ = std::move(maps);
}

// Affects later registrations only. An empty sink sends the flags to the store again.
void QuorvelIMService::setMessageFlagSink(FlagSink sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  flag_sink_ = std::move(sink);
}

void QuorvelIMService::registerMessageContent(const QuorvelMessageContentClass& contentClass) {
  // A class needs both a type and a factory. Without either it is ignored and nothing is
  // registered.
  if (!contentClass.getContentType || !contentClass.make) return;
  const int32_t type = ClampToInt32(contentClass.getContentType());
  const int32_t flags =
      contentClass.getContentFlags ? ClampToInt32(contentClass.getContentFlags()) : 0;
  FlagSink sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second registration of the same type replaces the first.
    content_maps_[type] = contentClass;
    // Copied for use after the lock ends. The mutex is not recursive, so a sink that called back
    // into the service while it was held would deadlock.
    sink = flag_sink_;
  }
  if (sink) {
    sink(type, flags);
  } else {
    core::stn::MessageDB::Instance()->RegisterMessageFlag(type, flags);
  }
}

std::shared_ptr<QuorvelMessageContent> QuorvelIMService::messageContentFromPayload(
    const std::shared_ptr<QuorvelMessagePayload>& payload) const {
  // Clamped in the same way as at registration, so an out-of-range type still finds its class. A
  // null payload counts as type 0.
  const int32_t type = ClampToInt32(payload ? payload->contentType : 0);
  std::function<std::shared_ptr<QuorvelMessageContent>()> make;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = content_maps_.find(type);
    // Only the factory is copied out, which keeps it usable if another thread replaces the map
    // meanwhile.
    if (it != content_maps_.end()) make = it->second.make;
  }
  std::shared_ptr<QuorvelMessageContent> content =
      make ? make() : std::make_shared<QuorvelUnknownMessageContent>();
  // A factory may itself return null. Such a message is treated like one of an unregistered type,
  // so callers always get a content object.
  if (!content) content = std::make_shared<QuorvelUnknownMessageContent>();
  content->decode(payload);
  return content;
}

void QuorvelIMService::setAliasLookups(AliasLookup groupAlias, AliasLookup friendAlias) {
  std::lock_guard<std::mutex> lock(mutex_);
  group_alias_ = std::move(groupAlias);
  friend_alias_ = std::move(friendAlias);
}

// Tries the current user, then the alias within the group, then the friend alias, and gives
// nullopt when none has text, leaving the fallback name to the caller.
std::optional<std::string> QuorvelIMService::cachedDisplayName(
    const std::optional<std::string>& userId, const std::optional<std::string>& groupId) const {
  if (!userId || userId->empty()) return std::nullopt;
  // Comes before the alias look-ups, so the current user is shown by this fixed word even where a
  // group alias exists.
  if (userId == QuorvelNetworkService::sharedInstance().userId()) return "你";
  AliasLookup group_alias, friend_alias;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    group_alias = group_alias_;
    friend_alias = friend_alias_;
  }
  // Without installed look-ups the store's member and friend rows answer.
  if (!group_alias) {
    // The look-up takes user then group, but getGroupMember takes group then user. Both are
    // strings, so the compiler would not notice a swap.
    group_alias = [](const std::string& user, const std::string& group) {
      auto member = sharedQuorvelIMService().getGroupMember(group, user);
      return member ? member->alias : std::nullopt;
    };
  }
  if (!friend_alias) {
    friend_alias = [](const std::string& user, const std::string&) -> std::optional<std::string> {
      return sharedQuorvelIMService().getFriendAlias(user);
    };
  }
  if (groupId && !groupId->empty()) {
    std::optional<std::string> alias = group_alias(*userId, *groupId);
    // An empty alias counts as none: with an empty group alias and the friend alias "buddy", the
    // result is "buddy".
    if (alias && !alias->empty()) return alias;
  }
  std::optional<std::string> alias = friend_alias(*userId, "");
  if (alias && !alias->empty()) return alias;
  return std::nullopt;
}

void QuorvelIMService::setImageThumbnailParametersSource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  thumb_parameters_ = std::move(source);
}

std::optional<std::string> QuorvelIMService::imageThumbnailParameters() const {
  std::function<std::string()> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = thumb_parameters_;
  }
  // An installed source replaces the core entirely. If it returns empty text, the result is
  // nullopt and the core is not asked.
  std::string text = source ? source() : QuorvelCore::current().GetImageThumbPara();
  if (text.empty()) return std::nullopt;
  return text;
}

std::shared_ptr<QuorvelMessage> QuorvelIMService::send(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::shared_ptr<QuorvelMessageContent>& content, SendSuccessBlock success,
    ErrorBlock error) {
  return sendMedia(conversation, content, 0, std::move(success), nullptr, std::move(error));
}

std::shared_ptr<QuorvelMessage> QuorvelIMService::sendMedia(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::shared_ptr<QuorvelMessageContent>& content, SendSuccessBlock success,
    ProgressBlock progress, ErrorBlock error) {
  return sendMedia(conversation, content, 0, std::move(success), std::move(progress),
                   std::move(error));
}

std::shared_ptr<QuorvelMessage> QuorvelIMService::send(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::shared_ptr<QuorvelMessageContent>& content, int32_t expireDuration,
    SendSuccessBlock success, ErrorBlock error) {
  return sendMedia(conversation, content, expireDuration, std::move(success), nullptr,
                   std::move(error));
}

std::shared_ptr<QuorvelMessage> QuorvelIMService::sendMedia(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::shared_ptr<QuorvelMessageContent>& content, int32_t expireDuration,
    SendSuccessBlock success, ProgressBlock progress, ErrorBlock error) {
  return sendMedia(conversation, content, std::nullopt, expireDuration, std::move(success),
                   std::move(progress), std::move(error));
}

std::shared_ptr<QuorvelMessage> QuorvelIMService::send(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::shared_ptr<QuorvelMessageContent>& content,
    const std::optional<std::vector<std::string>>& toUsers, int32_t expireDuration,
    SendSuccessBlock success, ErrorBlock error) {
  return sendMedia(conversation, content, toUsers, expireDuration, std::move(success), nullptr,
                   std::move(error));
}

// The overload that does the work. The shorter ones fill in an expiry of 0, no recipient list or
// no progress block, so a change to sending belongs here.
std::shared_ptr<QuorvelMessage> QuorvelIMService::sendMedia(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::shared_ptr<QuorvelMessageContent>& content,
    const std::optional<std::vector<std::string>>& toUsers, int32_t expireDuration,
    SendSuccessBlock success, ProgressBlock progress, ErrorBlock error) {
  auto message = std::make_shared<QuorvelMessage>();
  message->conversation = conversation;
  message->content = content;
  message->toUsers = toUsers;
  // Built from the message, so conversation, content and recipients must be set before this. Later
  // changes to the message do not reach the record.
  core::stn::TMessage record = OutgoingRecord(*message);
  auto* adapter =
      new IMSendMessageCallback(std::move(success), std::move(error), std::move(progress), message);
  QuorvelCore::current().SendMessage(record, adapter, expireDuration);
  message->fromUser = QuorvelNetworkService::sharedInstance().userId();
  return message;
}

std::shared_ptr<QuorvelMessage> QuorvelIMService::insert(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::optional<std::string>& sender, const std::shared_ptr<QuorvelMessageContent>& content,
    int64_t status, bool notify, int64_t serverTime) {
  auto message = std::make_shared<QuorvelMessage>();
  message->conversation = conversation;
  message->content = content;
  core::stn::TMessage record = OutgoingRecord(*message);
  // Status 4 stays outgoing, and 5 makes the record a received one with another sender.
  if (status > kLastOutgoingStatus) {
    record.direction = kDirectionReceive;
    const bool isPrivate = conversation && conversation->conversationType == kPrivateConversation;
    // In a private conversation the peer is the only possible sender, so the sender argument is
    // ignored. isPrivate already implies a non-null conversation.
    record.from = isPrivate ? conversation->targetId.value_or("") : sender.value_or("");
  }
  // The status is the one value passed by its low 32 bits.
  record.status = static_cast<int32_t>(static_cast<uint32_t>(status));
  // Zero or a negative time keeps the current time set by OutgoingRecord.
  if (serverTime > 0) record.timestamp = serverTime;
  core::stn::MessageDB* store = core::stn::MessageDB::Instance();
  const int64_t id = store->InsertMessage(record);
  message->messageId = id;
  // The fallback when the message cannot be read back: the caller then sees the values that were
  // requested.
  core::stn::TMessage stored = record;
  if (id > 0) {
    // Done only after a successful insert, with the record's final time, so the conversation's
    // time follows the inserted message.
    store->UpdateConversationTimestamp(record.conversationType, record.target, record.line,
                                       record.timestamp);
    core::stn::TMessage read = store->GetMessageById(id);
    // The id check rejects the answer for a message the store did not find, which would otherwise
    // overwrite the fallback.
    if (read.messageId == id) stored = read;
  }
  // The message as it was stored, not as it was asked for.
  message->fromUser = QuorvelCoreConversions::modelText(stored.from);
  message->direction = stored.direction;
  message->status = stored.status;
  message->messageUid = stored.messageUid;
  message->serverTime = stored.timestamp;
  if (notify) {
    // Called directly on the caller's thread, as a batch of one with nothing more to come, and not
    // through the network service's relays.
    if (auto delegate = QuorvelNetworkService::sharedInstance().receiveMessageDelegate()) {
      delegate->onReceiveMessage({message}, false);
    }
  }
  return message;
}

void QuorvelIMService::updateMessage(int64_t messageId,
                                     const std::shared_ptr<QuorvelMessageContent>& content) {
  // Null content leaves this record at its defaults, and the update still runs, so it replaces the
  // stored content instead of keeping it.
  core::stn::TMessageContent record;
  if (content) record = QuorvelCoreConversions::contentRecord(*content);
  core::stn::MessageDB::Instance()->UpdateMessageContent(messageId, record);
}
