// The message lists of conversations: the newest page, older pages, the
// merge of a loaded list with the failed outgoing messages, the search in
// one conversation, read marks, and pinning and muting.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::foundation::TrimmingWhitespaceAndNewlines;

// Has to match kFailedStatus in the message actions, which uses the same value to choose the local
// delete.
constexpr int64_t kSendFailed = 2;

// Equal times fall back to the server uid, so messages of the same millisecond have a fixed order;
// one with uid 0 comes before those with a positive uid.
bool SentBefore(const QuorvelDisplayMessage& a, const QuorvelDisplayMessage& b) {
  if (a.sentAt != b.sentAt) return a.sentAt < b.sentAt;
  return a.messageUid < b.messageUid;
}

void SortOldestFirst(std::vector<QuorvelDisplayMessage>& messages) {
  // Stable, so messages equal in both time and uid keep the order in which they were merged.
  std::stable_sort(messages.begin(), messages.end(), SentBefore);
}

// |page| merged into the list kept of |key| in |lists|; how many messages
// the list gained.
template <typename Lists>
int64_t MergePageInto(Lists& lists, const std::string& key,
                      std::vector<QuorvelDisplayMessage> page) {
  const auto& cachedLists = lists.get();
  auto found = cachedLists.find(key);
  // A copy, so the comparison and the count below work on the list as it was before the write.
  const std::vector<QuorvelDisplayMessage> cached =
      found == cachedLists.end() ? std::vector<QuorvelDisplayMessage>{} : found->second;
  std::vector<QuorvelDisplayMessage> merged =
      QuorvelSessionStore::mergeMessageLists(std::move(page), cached);
  // Taken before merged is moved away. It can be negative: two cached rows with the same messageId
  // collapse into one, giving 1 - 2 = -1, which is why callers clamp it.
  const int64_t difference =
      static_cast<int64_t>(merged.size()) - static_cast<int64_t>(cached.size());
  // An unchanged list is not written again. A conversation without a list gets one even when the
  // page is empty.
  if (found == cachedLists.end() || cached != merged) {
    lists.mutate([&](auto& all) { all.insert_or_assign(key, std::move(merged)); });
  }
  return difference;
}

bool IsFailedOutgoing(const QuorvelDisplayMessage& message) {
  return message.isOutgoing && message.status == kSendFailed;
}

}  // namespace

// The result is the incoming list plus failed outgoing messages it lacks; other existing messages
// are dropped. Existing {a failed at 100} with incoming {b at 50, c at 150} gives b, a, c. The
// failed map is updated on the way, so this is not a pure function.
std::vector<QuorvelDisplayMessage> QuorvelSessionStore::mergeMessages(
    const std::vector<QuorvelDisplayMessage>& existing,
    const std::vector<QuorvelDisplayMessage>& incoming, const std::string& conversationKey) {
  const auto& allFailed = failedMessagesByConversation.get();
  auto stored = allFailed.find(conversationKey);
  std::map<std::string, QuorvelDisplayMessage> failed;
  if (stored != allFailed.end()) failed = stored->second;
  // Incoming comes second so that, for an id in both lists, its record replaces the existing one.
  for (const auto* list : {&existing, &incoming}) {
    for (const QuorvelDisplayMessage& message : *list) {
      if (IsFailedOutgoing(message)) failed.insert_or_assign(message.id, message);
    }
  }

  std::unordered_map<std::string, const QuorvelDisplayMessage*> incomingById;
  incomingById.reserve(incoming.size());
  // Keeps the first of repeated ids, and that record decides whether a failed entry stays. The
  // pointers remain valid because incoming is not changed.
  for (const QuorvelDisplayMessage& message : incoming) incomingById.emplace(message.id, &message);
  if (!incoming.empty()) {
    for (auto entry = failed.begin(); entry != failed.end();) {
      auto loaded = incomingById.find(entry->first);
      if (loaded == incomingById.end()) {
        ++entry;
      } else if (loaded->second->status != kSendFailed) {
        // Sent by now, or being sent again.
        entry = failed.erase(entry);
      } else {
        entry->second = *loaded->second;
        ++entry;
      }
    }
  }

  // Written only on a difference, or to create a missing entry, which may be empty. The stored
  // iterator is not used after this, since the write may invalidate it.
  if (stored == allFailed.end() || stored->second != failed) {
    failedMessagesByConversation.mutate(
        [&](auto& entries) { entries.insert_or_assign(conversationKey, failed); });
  }

  std::vector<QuorvelDisplayMessage> result = incoming;
  for (const auto& [id, message] : failed) {
    // A failed message already in the page would otherwise appear twice. Ids repeated within the
    // page itself are left as they are.
    if (incomingById.count(id) == 0) result.push_back(message);
  }
  SortOldestFirst(result);
  return result;
}

void QuorvelSessionStore::loadMessages(const QuorvelConversationItem& conversation,
                                       std::optional<int64_t> anchorMessageId, bool sendReadMark,
                                       bool notify) {
  const std::string key = conversation.id();
  // This page replaces the cached list, so older pages loaded before are dropped and have to be
  // loaded again; failed messages survive through the merge.
  const std::vector<QuorvelDisplayMessage> page = withKeptChatroomMessages(
      conversation, nativeIM_->loadMessages(conversation, anchorMessageId));
  const auto& cachedLists = messagesByConversation.get();
  // Remains usable across mergeMessages because that call writes to the failed map, not to this
  // one.
  auto cached = cachedLists.find(key);
  std::vector<QuorvelDisplayMessage> merged = mergeMessages(
      cached == cachedLists.end() ? std::vector<QuorvelDisplayMessage>{} : cached->second, page,
      key);
  if (cached == cachedLists.end() || cached->second != merged) {
    messagesByConversation.mutate(
        [&](auto& lists) { lists.insert_or_assign(key, std::move(merged)); });
  }
  nativeIM_->clearUnreadStatus(conversation);
  if (sendReadMark) {
    // The time comes from the page, not from the merged list, where a later failed message could
    // be last. Page times 10 and 30 send 30 whatever failed messages are kept; an empty page sends
    // no time.
    nativeIM_->syncConversationReadStatus(
        conversation, page.empty() ? std::nullopt : std::optional<int64_t>(page.back().sentAt));
  }
  refreshConversations();
  if (notify) postStateDidChange();
}

void QuorvelSessionStore::loadEarlierMessages(const QuorvelConversationItem& conversation,
                                              int64_t beforeMessageId, int64_t count,
                                              std::function<void(int64_t added)> completion) {
  // Capturing by reference is enough because finish runs before the method returns. It is also
  // called on every early exit, so the caller gets an answer even when nothing is loaded.
  auto finish = [&completion](int64_t added) {
    if (completion) completion(added);
  };
  if (beforeMessageId < 1 || count < 1) return finish(0);
  const std::string key = conversation.id();
  // One older-page load per conversation at a time; a second is not queued.
  if (loadingEarlierMessagesConversationIds.get().count(key) != 0) return finish(0);
  // Marks the load for observers and for the check above. There is no return between here and the
  // erase; one added there would block later loads of this conversation.
  loadingEarlierMessagesConversationIds.mutate([&key](auto& keys) { keys.insert(key); });
  const int64_t difference =
      MergePageInto(messagesByConversation, key,
                    nativeIM_->loadOlderMessages(conversation, beforeMessageId, count));
  loadingEarlierMessagesConversationIds.mutate([&key](auto& keys) { keys.erase(key); });
  // Follows the erase, so listeners no longer see the conversation as loading. A merge that
  // changes contents but adds nothing is stored without a notification.
  if (difference > 0) postStateDidChange();
  finish(std::max<int64_t>(difference, 0));
}

void QuorvelSessionStore::loadLaterMessages(const QuorvelConversationItem& conversation,
                                            int64_t afterMessageId, int64_t count,
                                            std::function<void(int64_t added)> completion) {
  auto finish = [&completion](int64_t added) {
    if (completion) completion(added);
  };
  // No loading mark is kept in this direction; otherwise it follows loadEarlierMessages, including
  // an answer of 0 for an unusable id or count.
  if (afterMessageId < 1 || count < 1) return finish(0);
  const int64_t difference =
      MergePageInto(messagesByConversation, conversation.id(),
                    nativeIM_->loadNewerMessages(conversation, afterMessageId, count));
  if (difference > 0) postStateDidChange();
  finish(std::max<int64_t>(difference, 0));
}

// The page is the base and cached messages are laid over it, a cached copy replacing the page's.
// Matching goes by local id, or by server uid for cached messages without a local id.
std::vector<QuorvelDisplayMessage> QuorvelSessionStore::mergeMessageLists(
    std::vector<QuorvelDisplayMessage> page, const std::vector<QuorvelDisplayMessage>& cached) {
  std::unordered_map<int64_t, size_t> byMessageId;
  std::unordered_map<int64_t, size_t> byMessageUid;
  byMessageId.reserve(page.size() + cached.size());
  byMessageUid.reserve(page.size() + cached.size());
  auto enter = [&](const QuorvelDisplayMessage& message, size_t at) {
    // Ids below 1 mean "none" and are not indexed, or all messages without an id would match one
    // another.
    if (message.messageId > 0) byMessageId.insert_or_assign(message.messageId, at);
    if (message.messageUid > 0) byMessageUid.insert_or_assign(message.messageUid, at);
  };
  for (size_t at = 0; at < page.size(); ++at) enter(page[at], at);

  for (const QuorvelDisplayMessage& message : cached) {
    std::optional<size_t> match;
    // A message with a local id does not fall back to its uid: id 9 with uid 300 is added beside a
    // page message with id 3 and uid 300.
    if (message.messageId > 0) {
      if (auto hit = byMessageId.find(message.messageId); hit != byMessageId.end()) {
        match = hit->second;
      }
    } else if (message.messageUid > 0) {
      if (auto hit = byMessageUid.find(message.messageUid); hit != byMessageUid.end()) {
        match = hit->second;
      }
    }
    if (match) {
      page[*match] = message;
    } else {
      match = page.size();
      page.push_back(message);
    }
    // Registers both ids of the message now at this position, so later cached messages can match
    // it and repeats within the cache collapse.
    enter(message, *match);
  }
  // Must wait until the end, because the two maps hold positions in the unsorted list.
  SortOldestFirst(page);
  return page;
}

std::vector<QuorvelDisplayMessage> QuorvelSessionStore::searchMessages(
    const QuorvelConversationItem& conversation, const std::string& keyword) {
  const std::string trimmed = TrimmingWhitespaceAndNewlines(keyword);
  // A blank keyword returns nothing without asking the bridge.
  if (trimmed.empty()) return {};
  std::vector<QuorvelDisplayMessage> hits = nativeIM_->searchMessages(conversation, trimmed);

  // By id, a later entry replacing an earlier one: a cached copy wins over
  // the search's.
  std::vector<QuorvelDisplayMessage> results;
  std::unordered_map<std::string, size_t> positions;
  auto add = [&](const QuorvelDisplayMessage& message) {
    // For a known id, emplace inserts nothing and returns the earlier position, so the replacement
    // keeps its place.
    auto [at, inserted] = positions.emplace(message.id, results.size());
    if (inserted) {
      results.push_back(message);
    } else {
      results[at->second] = message;
    }
  };
  for (const QuorvelDisplayMessage& message : hits) add(message);
  const auto& cachedLists = messagesByConversation.get();
  if (auto cached = cachedLists.find(conversation.id()); cached != cachedLists.end()) {
    // Cached messages are matched here independently, which finds text, titles and subtitles the
    // bridge's search did not return. A cached copy that does not match leaves the bridge's hit in
    // place.
    for (const QuorvelDisplayMessage& message : cached->second) {
      if (QuorvelContainsIgnoringCase(message.text, trimmed) ||
          QuorvelContainsIgnoringCase(message.contentTitle, trimmed) ||
          QuorvelContainsIgnoringCase(message.contentSubtitle, trimmed)) {
        add(message);
      }
    }
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const QuorvelDisplayMessage& a, const QuorvelDisplayMessage& b) {
                     // Swapping the arguments gives newest first; reversing a sorted list would
                     // also reverse messages that compare equal.
                     return SentBefore(b, a);
                   });
  return results;
}

void QuorvelSessionStore::markConversationRead(const QuorvelConversationItem& conversation) {
  nativeIM_->clearUnreadStatus(conversation);
  const auto& cachedLists = messagesByConversation.get();
  auto cached = cachedLists.find(conversation.id());
  std::optional<int64_t> readTime;
  if (cached != cachedLists.end() && !cached->second.empty()) {
    // The cached list is kept oldest first, so the last entry has the latest time. With no list or
    // an empty one, no time is passed.
    readTime = cached->second.back().sentAt;
  }
  nativeIM_->syncConversationReadStatus(conversation, readTime);
  postStateDidChange();
}

void QuorvelSessionStore::setConversationPinned(const QuorvelConversationItem& conversation,
                                                bool pinned, QuorvelIMCompletion completion) {
  setConversationSetting(conversation, true, pinned, std::move(completion));
}

void QuorvelSessionStore::setConversationSilent(const QuorvelConversationItem& conversation,
                                                bool silent, QuorvelIMCompletion completion) {
  setConversationSetting(conversation, false, silent, std::move(completion));
}

// pinned picks the setting and value is its new state: unmuting arrives as false, false and
// pinning as true, true.
void QuorvelSessionStore::setConversationSetting(const QuorvelConversationItem& conversation,
                                                 bool pinned, bool value,
                                                 QuorvelIMCompletion completion) {
  std::shared_ptr<QuorvelConversation> target = nativeIM_->makeConversation(conversation);
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  // The answer is applied in a task of its own, never inside the IM
  // service's callback; nothing changes locally before it.
  auto report = [weak, completion](int64_t code, bool failed) {
    runOnStore(weak, [completion, code, failed](QuorvelSessionStore& store) {
      // The reload comes before the completion, so the caller finds the refreshed state. If the
      // store is gone, neither of them happens.
      if (!failed) store.reloadSocialState(false, false);
      if (completion) completion(code, failed);
    });
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // A missing service answers through report as well, so callers get their completion in a task in
  // this case too.
  if (im == nullptr) return report(-1, true);
  QuorvelIMSuccess success = [report] { report(0, false); };
  QuorvelIMError error = [report](int32_t code) { report(code, true); };
  if (pinned) {
    im->setConversationTop(target, value, std::move(success), std::move(error));
  } else {
    im->setConversationSilent(target, value, std::move(success), std::move(error));
  }
}
