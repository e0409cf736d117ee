// The messages of one conversation for display (the first page, earlier
// pages, the keyword search), its unread state and read mark, the receipt
// high-water marks and its removal.
#include <algorithm>
#include <chrono>
#include <utility>

#include "Quorvel/Model/QuorvelText.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

namespace {

using Messages = std::vector<std::shared_ptr<QuorvelMessage>>;

constexpr int64_t kFirstPageSize = 100;
// With the anchor itself the anchored page also holds at most 100.
constexpr int64_t kNewerThanAnchor = kFirstPageSize - 1;

// Zero stands for "no receipt at all", as the loaders also answer without a service. The search
// starts from the first entry, not from 0, so the result is a time that was really reported: bob
// 5, carol 9 and dave 7 give 9.
int64_t greatestTime(const QuorvelIMService::ReceiptTimes& times) {
  if (times.empty()) return 0;
  int64_t greatest = times.begin()->second;
  for (const auto& [user, time] : times) greatest = std::max(greatest, time);
  return greatest;
}

// A message without a conversation matches nothing. A missing targetId and an empty one count as
// the same target, so the two ways of saying "none" do not split a conversation.
bool sameConversation(const QuorvelMessage& message, const QuorvelConversation& conversation) {
  return message.conversation != nullptr &&
         message.conversation->conversationType == conversation.conversationType &&
         message.conversation->line == conversation.line &&
         message.conversation->targetId.value_or("") == conversation.targetId.value_or("");
}

}  // namespace

std::shared_ptr<QuorvelConversation> QuorvelNativeIMBridge::conversationOf(
    const QuorvelConversationItem& item) {
  return QuorvelConversation::initWithConversationType(item.conversationType, item.targetId, 0);
}

// Gives the rows oldest first. Without a usable anchor the page is the newest 100 messages; with
// one it is the anchor and up to 99 newer ones.
std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridge::loadMessages(
    const QuorvelConversationItem& conversation, std::optional<int64_t> anchorMessageId) {
  if (imService_ == nullptr) return {};
  const auto target = conversationOf(conversation);
  Messages page;
  std::shared_ptr<QuorvelMessage> anchor;
  // Ids of 0 or less mean "no anchor" and cost no read. Past this check the id is positive, so the
  // later cast to uint64_t keeps its value.
  if (anchorMessageId && *anchorMessageId > 0) {
    anchor = imService_->getMessage(*anchorMessageId);
    // An anchor of another conversation would bring its own neighbours in.
    if (anchor != nullptr && !sameConversation(*anchor, *target)) anchor = nullptr;
  }
  if (anchor != nullptr) {
    // The negative count reads from the anchor toward newer messages, and the anchor itself is not
    // among them. With messages 1 to 250 and the anchor at 241, this brings 250 down to 242.
    page = imService_->getMessages(target, {}, static_cast<uint64_t>(*anchorMessageId),
                                   -kNewerThanAnchor, std::nullopt);
    // The page is still newest first here, so the anchor, its oldest message, belongs at the end;
    // the reversal below then makes it the first row.
    page.push_back(anchor);
  } else {
    // Starting id 0 with a positive count reads back from the newest message.
    page = imService_->getMessages(target, {}, 0, kFirstPageSize, std::nullopt);
  }
  // Both pages come newest first.
  std::reverse(page.begin(), page.end());
  // The two high-water marks belong to the whole conversation, so they are read once for the page
  // and not for each message.
  return makeDisplayMessages(
      page, latestDeliveryTimestamp(conversation.conversationType, conversation.targetId),
      latestReadTimestamp(conversation.conversationType, conversation.targetId));
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridge::loadOlderMessages(
    const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) {
  return loadMessagesBeside(conversation, messageId, count, false);
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridge::loadNewerMessages(
    const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) {
  return loadMessagesBeside(conversation, messageId, count, true);
}

// Shared by the older and the newer page. The message named by messageId is not part of the
// result, so a caller can join the page to the rows it already holds without a duplicate. A
// messageId or count of 0 or less gives an empty page before the service is asked.
std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridge::loadMessagesBeside(
    const QuorvelConversationItem& conversation, int64_t messageId, int64_t count, bool newer) {
  if (messageId <= 0 || count <= 0 || imService_ == nullptr) return {};
  // A negative count reads toward the newer end.
  const Messages page =
      imService_->getMessages(conversationOf(conversation), {}, static_cast<uint64_t>(messageId),
                              newer ? -count : count, std::nullopt);
  std::vector<QuorvelDisplayMessage> rows = makeDisplayMessages(
      page, latestDeliveryTimestamp(conversation.conversationType, conversation.targetId),
      latestReadTimestamp(conversation.conversationType, conversation.targetId));
  // Sorting gives both directions the same ascending order, whichever way the page was read. The
  // uid settles equal times: uids 1070 and 1050, both sent at 10, come out as 1050, 1070.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QuorvelDisplayMessage& a, const QuorvelDisplayMessage& b) {
                     if (a.sentAt != b.sentAt) return a.sentAt < b.sentAt;
                     return a.messageUid < b.messageUid;
                   });
  return rows;
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridge::searchMessages(
    const QuorvelConversationItem& conversation, const std::string& keyword) {
  const std::string k = QuorvelText::trimWhitespace(keyword);
  if (k.empty() || imService_ == nullptr) return {};
  const std::optional<Messages> hits = imService_->searchMessage(conversationOf(conversation), k);
  // A search that yields no list looks the same to the caller as one without hits.
  if (!hits) return {};
  std::vector<QuorvelDisplayMessage> rows = makeDisplayMessages(
      *hits, latestDeliveryTimestamp(conversation.conversationType, conversation.targetId),
      latestReadTimestamp(conversation.conversationType, conversation.targetId));
  // Search results run newest first, the reverse of the pages, and the uid order is reversed with
  // them. Uids 1050 and 1070 at time 10 and 1060 at time 11 come out as 1060, 1070, 1050.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QuorvelDisplayMessage& a, const QuorvelDisplayMessage& b) {
                     if (a.sentAt != b.sentAt) return a.sentAt > b.sentAt;
                     return a.messageUid > b.messageUid;
                   });
  return rows;
}

// The answer 0 also covers a bridge without a service, so callers cannot tell that from a
// conversation with nothing unread.
int64_t QuorvelNativeIMBridge::firstUnreadMessageId(const QuorvelConversationItem& conversation) {
  if (imService_ == nullptr) return 0;
  return imService_->getFirstUnreadMessageId(conversationOf(conversation));
}

void QuorvelNativeIMBridge::clearUnreadStatus(const QuorvelConversationItem& conversation) {
  if (imService_ != nullptr) imService_->clearUnreadStatus(conversationOf(conversation));
}

void QuorvelNativeIMBridge::syncConversationReadStatus(const QuorvelConversationItem& conversation,
                                                       std::optional<int64_t> readTime) {
  if (imService_ == nullptr) return;
  // A given time is passed on unchanged, even 0. Only a missing one is replaced by the wall clock,
  // in milliseconds since the epoch.
  const int64_t time = readTime ? *readTime
                                : std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
  imService_->syncConversationReadStatus(conversation.conversationType, conversation.targetId, 0,
                                         time);
}

int64_t QuorvelNativeIMBridge::latestDeliveryTimestamp(int64_t conversationType,
                                                       const std::string& targetId) {
  if (imService_ == nullptr) return 0;
  return greatestTime(imService_->getMessageDelivery(conversationType, targetId));
}

int64_t QuorvelNativeIMBridge::latestReadTimestamp(int64_t conversationType,
                                                   const std::string& targetId) {
  if (imService_ == nullptr) return 0;
  return greatestTime(imService_->getConversationRead(conversationType, targetId, 0));
}

// With clearMessages false the conversation's messages remain and can still be loaded afterwards.
void QuorvelNativeIMBridge::removeConversation(const QuorvelConversationItem& conversation,
                                               bool clearMessages) {
  if (imService_ != nullptr) {
    imService_->removeConversation(conversationOf(conversation), clearMessages);
  }
}
