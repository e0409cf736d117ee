// What a batch of received messages, a recall or a delete does to the
// store: the conversation lists rebuilt, one incoming-message announcement
// per conversation, the open conversation brought up to date, and at most
// one state change posted, after the announcements.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelUnknownMessageContent.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::foundation::TrimmingWhitespaceAndNewlines;
using Kind = QuorvelMessageContentKind::Case;

constexpr const char* kNewMessage = "你收到一条新消息";
// The content type of a poll vote, as an unknown content may still carry it.
constexpr int64_t kPollVoteContentType = 504;

// The conversation key of |message|; none without a target.
std::optional<std::string> KeyOf(const QuorvelMessage& message) {
  if (!message.conversation || !message.conversation->targetId ||
      message.conversation->targetId->empty()) {
    return std::nullopt;
  }
  return std::to_string(message.conversation->conversationType) + ":" +
         *message.conversation->targetId;
}

// Received, and worth telling the user about: a vote on a poll is not.
bool IsAnnounced(const QuorvelMessage& message) {
  if (message.direction == 0) return false;
  const QuorvelMessageContent* content = message.content.get();
  if (dynamic_cast<const QuorvelPollVoteMessageContent*>(content) != nullptr) return false;
  if (const auto* unknown = dynamic_cast<const QuorvelUnknownMessageContent*>(content)) {
    return unknown->originalType != kPollVoteContentType;
  }
  return true;
}

bool IsLaterThan(const QuorvelMessage& candidate, const QuorvelMessage& kept) {
  if (candidate.serverTime != kept.serverTime) return candidate.serverTime > kept.serverTime;
  return candidate.messageUid > kept.messageUid;
}

const char* LabelOf(Kind kind) {
  switch (kind) {
    case Kind::image:
    case Kind::multiImage:
      return "图片";
    case Kind::audio:
      return "语音";
    case Kind::location:
      return "位置";
    case Kind::file:
      return "文件";
    case Kind::composite:
      return "聊天记录";
    case Kind::video:
      return "视频";
    case Kind::contact:
      return "联系人";
    case Kind::link:
      return "链接";
    case Kind::richNotification:
      return "通知";
    case Kind::articles:
      return "文章";
    case Kind::streamingTextGenerating:
      return "生成中";
    case Kind::streamingTextGenerated:
      return "AI 回复";
    case Kind::notDelivered:
      return "消息未送达";
    case Kind::meetingMinutes:
      return "会议纪要";
    case Kind::transcription:
      return "语音转写";
    case Kind::call:
      return "通话";
    case Kind::multiCallOngoing:
      return "多人通话";
    case Kind::poll:
      return "投票";
    case Kind::schedule:
      return "日程";
    case Kind::redPacket:
      return "红包";
    case Kind::sticker:
      return "表情";
    case Kind::text:
    case Kind::quote:
    case Kind::system:
    case Kind::deleted:
    case Kind::recalled:
    case Kind::custom:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

void QuorvelSessionStore::handleReceivedMessages(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages) {
  if (messages.empty()) return;
  std::set<std::string> keys;
  for (const auto& message : messages) {
    if (!message) continue;
    if (std::optional<std::string> key = KeyOf(*message)) keys.insert(std::move(*key));
  }
  if (keys.empty()) return reloadSocialState(false, false);
  keepChatroomMessages(messages);

  // A list is thousands of rows and an arrival changes one or two of them.
  const bool conversationsChanged = refreshConversations();
  const bool groupChatsChanged = refreshGroupChats();
  postIncomingMessageNotification(messages, conversations.get());

  const std::optional<QuorvelConversationItem> active = activeConversation.get();
  if (active) {
    const std::string activeKey = active->id();
    std::vector<std::shared_ptr<QuorvelMessage>> matching;
    for (const auto& message : messages) {
      if (message && KeyOf(*message) == activeKey) matching.push_back(message);
    }
    const std::optional<std::string> activeId = activeConversationId.get();
    if (!matching.empty()) {
      if (refreshOpenConversation(*active, matching)) return postStateDidChange();
    } else if (activeId && keys.count(*activeId) != 0) {
      // The open conversation's key names another row than its item does:
      // that row is found in the rebuilt list.
      const std::vector<QuorvelConversationItem>& rows = conversations.get();
      auto row = std::find_if(rows.begin(), rows.end(),
                              [&activeId](const auto& item) { return item.id() == *activeId; });
      if (row != rows.end() && refreshOpenConversation(*row, {})) return postStateDidChange();
    }
  }

  if (!conversationsChanged && !groupChatsChanged) return;
  postStateDidChange();
}

bool QuorvelSessionStore::refreshOpenConversation(
    const QuorvelConversationItem& conversation,
    const std::vector<std::shared_ptr<QuorvelMessage>>& received) {
  const std::string key = conversation.id();
  // One read of the page: when nothing is cached it is the base too.
  std::vector<QuorvelDisplayMessage> fresh =
      withKeptChatroomMessages(conversation, nativeIM_->loadMessages(conversation, std::nullopt));
  const auto& cachedLists = messagesByConversation.get();
  auto cached = cachedLists.find(key);
  const bool wasCached = cached != cachedLists.end();
  // The cached list is read in place: nothing below writes the lists before
  // the result replaces it.
  std::vector<QuorvelDisplayMessage> uncachedBase;
  if (!wasCached && !received.empty()) uncachedBase = fresh;
  const std::vector<QuorvelDisplayMessage>& base = wasCached ? cached->second : uncachedBase;
  if (!received.empty()) {
    // The batch's own conversions replace the page's copies of the same
    // messages; those the page does not hold yet come after it.
    const std::vector<QuorvelDisplayMessage> converted = nativeIM_->makeDisplayMessages(
        received,
        nativeIM_->latestDeliveryTimestamp(conversation.conversationType, conversation.targetId),
        nativeIM_->latestReadTimestamp(conversation.conversationType, conversation.targetId));
    std::unordered_map<std::string, size_t> convertedById;
    for (size_t i = 0; i < converted.size(); ++i) convertedById.emplace(converted[i].id, i);
    std::unordered_set<std::string> freshIds;
    for (QuorvelDisplayMessage& message : fresh) {
      freshIds.insert(message.id);
      if (auto hit = convertedById.find(message.id); hit != convertedById.end()) {
        message = converted[hit->second];
      }
    }
    for (const QuorvelDisplayMessage& message : converted) {
      if (freshIds.count(message.id) == 0) fresh.push_back(message);
    }
  }
  std::vector<QuorvelDisplayMessage> result = mergeMessages(base, fresh, key);
  const bool changed = result != base;
  if (!wasCached || changed) {
    messagesByConversation.mutate(
        [&](auto& lists) { lists.insert_or_assign(key, std::move(result)); });
  }
  return changed;
}

void QuorvelSessionStore::handleRemovedMessage(int64_t messageUid) {
  if (const std::optional<QuorvelConversationItem>& active = activeConversation.get()) {
    const auto& cachedLists = messagesByConversation.get();
    if (auto cached = cachedLists.find(active->id()); cached != cachedLists.end()) {
      for (const QuorvelDisplayMessage& message : cached->second) {
        if (message.messageUid == messageUid) {
          const QuorvelConversationItem conversation = *active;
          return loadMessages(conversation, std::nullopt, false, true);
        }
      }
    }
  }
  reloadSocialState(false, false);
}

void QuorvelSessionStore::postIncomingMessageNotification(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages,
    const std::vector<QuorvelConversationItem>& conversationItems) {
  // The latest announced message of each conversation.
  std::map<std::string, std::shared_ptr<QuorvelMessage>> latestByKey;
  for (const auto& message : messages) {
    if (!message || !IsAnnounced(*message)) continue;
    std::optional<std::string> key = KeyOf(*message);
    if (!key) continue;
    auto [entry, inserted] = latestByKey.emplace(std::move(*key), message);
    if (!inserted && IsLaterThan(*message, *entry->second)) entry->second = message;
  }
  if (latestByKey.empty()) return;

  // The first row of each announced conversation; an arrival names one or
  // a few of the thousands of rows, so no index of them all is built.
  std::map<std::string, const QuorvelConversationItem*> itemsByKey;
  for (const QuorvelConversationItem& item : conversationItems) {
    std::string id = item.id();
    if (latestByKey.count(id) != 0) itemsByKey.emplace(std::move(id), &item);
    if (itemsByKey.size() == latestByKey.size()) break;
  }

  // Everything is read before the first post: an observer may change the
  // store's lists, which |conversationItems| may be.
  std::vector<std::map<std::string, std::any>> announcements;
  for (const auto& [key, message] : latestByKey) {
    auto found = itemsByKey.find(key);
    if (found == itemsByKey.end()) continue;
    const QuorvelConversationItem& item = *found->second;
    std::vector<QuorvelDisplayMessage> converted = nativeIM_->makeDisplayMessages(
        {message}, nativeIM_->latestDeliveryTimestamp(item.conversationType, item.targetId),
        nativeIM_->latestReadTimestamp(item.conversationType, item.targetId));
    std::optional<QuorvelDisplayMessage> display;
    if (!converted.empty()) display = std::move(converted.front());
    announcements.push_back({{"conversationId", std::any(key)},
                             {"conversationTitle", std::any(item.title)},
                             {"messageBody", std::any(incomingMessagePreviewText(display))},
                             {"messageUid", std::any(int64_t{message->messageUid})}});
  }
  for (std::map<std::string, std::any>& userInfo : announcements) {
    deps_.notificationCenter->Post(kIncomingMessage, std::any(this), std::move(userInfo));
  }
}

std::string QuorvelSessionStore::incomingMessagePreviewText(
    const std::optional<QuorvelDisplayMessage>& display) {
  if (!display) return kNewMessage;
  std::string text = TrimmingWhitespaceAndNewlines(display->text);
  if (!text.empty()) return text;
  if (const char* label = LabelOf(display->contentKind.kind())) return label;
  std::string title = TrimmingWhitespaceAndNewlines(display->contentTitle);
  return title.empty() ? kNewMessage : title;
}
