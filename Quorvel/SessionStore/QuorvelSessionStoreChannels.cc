// Channels and chatrooms: the IM operations on them, the channel list the
// channel screens and the discovery page show, and the chatrooms' messages of
// the session.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/SessionStore/QuorvelMainActorStep.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::foundation::TrimmingWhitespaceAndNewlines;

// Also the first part of the key of chatroomMessages_: room "r1" is kept under "2:r1".
constexpr int64_t kChatroomConversation = 2;
// A busy room is not kept whole: its newest messages are.
constexpr size_t kChatroomMessagesKept = 1000;
constexpr int64_t kStatusSent = 1;

// Messages sent at the same time are ordered by uid, so 7 comes before 9 when both were sent at
// 100; if the uids are equal too, the stable sort keeps the order they had.
bool KeptBefore(const QuorvelDisplayMessage& a, const QuorvelDisplayMessage& b) {
  if (a.sentAt != b.sentAt) return a.sentAt < b.sentAt;
  return a.messageUid < b.messageUid;
}

// |into| with |added| over it: a message of the same id, or of the same
// server uid, is replaced.
void MergeKept(std::vector<QuorvelDisplayMessage>& into,
               const std::vector<QuorvelDisplayMessage>& added) {
  for (const QuorvelDisplayMessage& message : added) {
    // The search covers messages pushed earlier in this loop, so duplicates within added collapse
    // as well. The uid counts only when above 0; otherwise all messages that have no uid yet would
    // match one another and overwrite each other.
    auto same = std::find_if(into.begin(), into.end(), [&](const QuorvelDisplayMessage& kept) {
      return kept.id == message.id ||
             (message.messageUid > 0 && kept.messageUid == message.messageUid);
    });
    if (same != into.end()) {
      *same = message;
    } else {
      into.push_back(message);
    }
  }
  // Sorting has to come before the cut, which removes from the front and so relies on the oldest
  // being there. With 1003 messages the first 3 are erased and 1000 stay.
  std::stable_sort(into.begin(), into.end(), KeptBefore);
  if (into.size() > kChatroomMessagesKept) {
    into.erase(into.begin(), into.end() - static_cast<std::ptrdiff_t>(kChatroomMessagesKept));
  }
}

// Hands |result| to |completion| in a task of its own, whatever became of
// the store: searches and chatroom operations change nothing in it.
template <typename T>
void Deliver(std::function<void(QuorvelIMResult<T>)> completion, QuorvelIMResult<T> result) {
  // Both values are captured by copy because the task runs after the caller has returned. An empty
  // completion is accepted and skipped.
  QuorvelRunInNewMainActorTask([completion, result] {
    if (completion) completion(result);
  });
}

}  // namespace

// Without an IM service the failure -1 takes the same route as a code from the service, so a
// caller gets its completion in a later task in either case.
void QuorvelSessionStore::setChannelListened(const std::string& channelId, bool listen,
                                             QuorvelStoreCompletion completion) {
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) {
    finishChannelChange(weak, std::move(completion), -1);
    return;
  }
  // Both callbacks need the one completion, so they share it, and whichever runs moves it out.
  // This relies on the service calling just one of them, and once.
  auto shared = std::make_shared<QuorvelStoreCompletion>(std::move(completion));
  im->listenChannel(
      channelId, listen,
      [weak, shared] { finishChannelChange(weak, std::move(*shared), std::nullopt); },
      [weak, shared](int32_t code) { finishChannelChange(weak, std::move(*shared), code); });
}

// Common ending of listening to, creating, modifying and destroying a channel. An empty
// failureCode means success: the list is reloaded, the change is posted, and then the completion
// runs. A failure changes neither the list nor the post count and only passes on the code.
void QuorvelSessionStore::finishChannelChange(std::weak_ptr<QuorvelSessionStore> weak,
                                              QuorvelStoreCompletion completion,
                                              std::optional<int64_t> failureCode) {
  // Never inside the IM callback: the completion runs in a task of its own,
  // and only while the store exists.
  platform::dispatch::StartMainActorTask(
      [weak, completion = std::move(completion),
       failureCode]() mutable -> platform::dispatch::Async<void> {
        // The strong reference lasts to the end of the task, so the store cannot vanish between
        // the reload and the completion.
        std::shared_ptr<QuorvelSessionStore> store = weak.lock();
        if (!store) co_return;
        // Tests whether a code is present, not its value, so a failure with code 0 is still a
        // failure.
        if (failureCode) {
          if (completion) completion(QuorvelIMResult<QuorvelNothing>::failure(*failureCode));
          co_return;
        }
        // The list is set before the post and the completion, so that whoever reacts to either
        // already reads the new channels.
        store->channels.set(store->nativeIM_->loadChannels(true));
        store->postStateDidChange();
        if (completion) completion(QuorvelIMResult<QuorvelNothing>::success({}));
      });
}

// The result is held back until the channel list has been reloaded, so a caller told of the new
// channel can already look for it in channels. Success may carry no item.
void QuorvelSessionStore::createChannel(
    const std::string& name, const std::string& description, int64_t status,
    std::function<void(QuorvelIMResult<std::optional<QuorvelChannelItem>>)> completion) {
  using Created = QuorvelIMResult<std::optional<QuorvelChannelItem>>;
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  // The item, or the failure code, reaches the completion through the
  // channel reload's ending.
  auto finish = [weak, completion](Created result) {
    // Stays empty when the caller gave no completion, so that finishChannelChange skips it; a
    // wrapper around an empty function would pass that check and then fail when called.
    QuorvelStoreCompletion handOver;
    if (completion) {
      handOver = [completion, result](QuorvelIMResult<QuorvelNothing> reloaded) {
        // The reload's ending carries no item, so on success the saved result is handed over in
        // its place; on failure only the code is needed to rebuild one.
        completion(reloaded.ok() ? result : Created::failure(reloaded.error->code));
      };
    }
    finishChannelChange(weak, std::move(handOver),
                        result.ok() ? std::nullopt : std::optional(result.error->code));
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return finish(Created::failure(-1));
  // Held weakly, so that a pending request does not keep the bridge alive.
  std::weak_ptr<QuorvelNativeIMBridgeInterface> bridge = nativeIM_;
  im->createChannel(
      name, "", static_cast<int32_t>(status), description, "",
      [bridge, finish](std::shared_ptr<QuorvelChannelInfo> channel) {
        // The server made the channel even when its answer yields no item:
        // reported as a failure, it would invite the user to make another.
        std::optional<QuorvelChannelItem> item;
        // If the bridge is gone or cannot make an item of the answer, item stays empty and the
        // creation still ends as a success, with the reload to show the channel.
        if (std::shared_ptr<QuorvelNativeIMBridgeInterface> native = bridge.lock()) {
          QuorvelIMResult<QuorvelChannelItem> made = native->deliverChannelItem(channel);
          if (made.ok()) item = std::move(made.value);
        }
        finish(Created::success(std::move(item)));
      },
      [finish](int32_t code) { finish(Created::failure(code)); });
}

void QuorvelSessionStore::modifyChannelInfo(const std::string& channelId, int32_t type,
                                            const std::string& newValue,
                                            QuorvelStoreCompletion completion) {
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return finishChannelChange(weak, std::move(completion), -1);
  auto shared = std::make_shared<QuorvelStoreCompletion>(std::move(completion));
  // The new value is not written into channels here; it shows only through the reload after the
  // service has accepted it.
  im->modifyChannelInfo(
      channelId, type, newValue,
      [weak, shared] { finishChannelChange(weak, std::move(*shared), std::nullopt); },
      [weak, shared](int32_t code) { finishChannelChange(weak, std::move(*shared), code); });
}

// The channel is not erased from the list at once. It disappears with the reload after success, so
// a refused request leaves the list as it was.
void QuorvelSessionStore::destroyChannel(const std::string& channelId,
                                         QuorvelStoreCompletion completion) {
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return finishChannelChange(weak, std::move(completion), -1);
  auto shared = std::make_shared<QuorvelStoreCompletion>(std::move(completion));
  im->destroyChannel(
      channelId, [weak, shared] { finishChannelChange(weak, std::move(*shared), std::nullopt); },
      [weak, shared](int32_t code) { finishChannelChange(weak, std::move(*shared), code); });
}

void QuorvelSessionStore::searchChannels(
    const std::string& keyword,
    std::function<void(QuorvelIMResult<std::vector<QuorvelChannelItem>>)> completion) {
  using Found = QuorvelIMResult<std::vector<QuorvelChannelItem>>;
  const std::string trimmed = TrimmingWhitespaceAndNewlines(keyword);
  // Decided before the service is looked up, so a blank keyword gives an empty success even
  // without IM, while " tech " is searched as "tech" and needs the service.
  if (trimmed.empty()) return Deliver(std::move(completion), Found::success({}));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return Deliver(std::move(completion), Found::failure(-1));
  std::weak_ptr<QuorvelNativeIMBridgeInterface> bridge = nativeIM_;
  im->searchChannel(
      trimmed,
      [bridge, completion](std::vector<std::shared_ptr<QuorvelChannelInfo>> found) {
        std::shared_ptr<QuorvelNativeIMBridgeInterface> native = bridge.lock();
        // A bridge that has gone by the time of the answer gives an empty success, not a failure.
        // The results go to the completion alone and leave channels untouched.
        Deliver(completion, Found::success(native ? native->deliverChannelSearchResults(found)
                                                  : std::vector<QuorvelChannelItem>{}));
      },
      [completion](int32_t code) { Deliver(completion, Found::failure(code)); });
}

void QuorvelSessionStore::joinChatroom(
    const std::string& chatroomId,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> completion) {
  using Joined = QuorvelIMResult<QuorvelChatroomItem>;
  const std::string trimmed = TrimmingWhitespaceAndNewlines(chatroomId);
  // Unlike a blank search, a blank room id is a failure, and it shares the code -1 with a missing
  // service.
  if (trimmed.empty() || nativeIM_->imService() == nullptr) {
    return Deliver(std::move(completion), Joined::failure(-1));
  }
  // The bridge joins, then loads the joined room.
  nativeIM_->joinChatroom(trimmed,
                          [completion](Joined result) { Deliver(completion, std::move(result)); });
}

// The id is passed on exactly as given, without the trimming that joinChatroom does. The room's
// entry in chatroomMessages_ stays.
void QuorvelSessionStore::quitChatroom(const std::string& chatroomId,
                                       QuorvelStoreCompletion completion) {
  using Quit = QuorvelIMResult<QuorvelNothing>;
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return Deliver(std::move(completion), Quit::failure(-1));
  im->quitChatroom(
      chatroomId, [completion] { Deliver(completion, Quit::success({})); },
      [completion](int32_t code) { Deliver(completion, Quit::failure(code)); });
}

void QuorvelSessionStore::loadChatroom(
    const std::string& chatroomId,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> completion) {
  using Loaded = QuorvelIMResult<QuorvelChatroomItem>;
  if (nativeIM_->imService() == nullptr) return Deliver(std::move(completion), Loaded::failure(-1));
  nativeIM_->loadChatroom(chatroomId, std::nullopt,
                          [completion](Loaded result) { Deliver(completion, std::move(result)); });
}

void QuorvelSessionStore::keepChatroomMessages(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages) {
  // Grouped first so that each room's delivery and read timestamps are looked up once for the
  // batch and its messages are converted and merged together.
  std::map<std::string, std::vector<std::shared_ptr<QuorvelMessage>>> byRoom;
  for (const auto& message : messages) {
    // The null checks must precede the type test and the use of targetId below. Messages of other
    // conversation types are skipped, so callers may pass mixed batches.
    if (!message || !message->conversation || !message->conversation->targetId ||
        message->conversation->conversationType != kChatroomConversation) {
      continue;
    }
    // Has to give the same text as the id() of the room's conversation item, since
    // withKeptChatroomMessages looks the room up by that.
    byRoom[std::to_string(kChatroomConversation) + ":" + *message->conversation->targetId]
        .push_back(message);
  }
  for (const auto& [key, received] : byRoom) {
    // front() exists because a room enters the map only together with a message.
    const std::string& roomId = *received.front()->conversation->targetId;
    MergeKept(chatroomMessages_[key],
              nativeIM_->makeDisplayMessages(
                  received, nativeIM_->latestDeliveryTimestamp(kChatroomConversation, roomId),
                  nativeIM_->latestReadTimestamp(kChatroomConversation, roomId)));
  }
}

// Other conversations, and rooms with nothing kept, get their page back unchanged, neither sorted
// nor cut.
std::vector<QuorvelDisplayMessage> QuorvelSessionStore::withKeptChatroomMessages(
    const QuorvelConversationItem& conversation, std::vector<QuorvelDisplayMessage> page) const {
  if (conversation.conversationType != kChatroomConversation) return page;
  auto kept = chatroomMessages_.find(conversation.id());
  if (kept == chatroomMessages_.end()) return page;
  // Works on a copy, so showing a page never alters what is kept. The page goes over it and wins
  // on duplicates: 800 kept and 300 in the page, 50 of them matching, make 1050, cut to the newest
  // 1000.
  std::vector<QuorvelDisplayMessage> merged = kept->second;
  MergeKept(merged, page);
  return merged;
}

// Builds a message from what a send returned and sends it down the path of received ones. If the
// server's copy arrives later with the same positive uid, it replaces this one and the message is
// not shown twice.
void QuorvelSessionStore::keepSentChatroomMessage(
    const std::shared_ptr<QuorvelConversation>& conversation,
    const std::shared_ptr<QuorvelMessageContent>& content, int64_t messageUid, int64_t timestamp) {
  // A conversation without a targetId passes here but is dropped by keepChatroomMessages.
  if (!conversation || conversation->conversationType != kChatroomConversation) return;
  auto message = std::make_shared<QuorvelMessage>();
  message->conversation = conversation;
  message->content = content;
  message->messageUid = messageUid;
  message->serverTime = timestamp;
  message->direction = 0;
  message->status = kStatusSent;
  if (const std::optional<QuorvelLoginSession>& session = loginSession.get()) {
    message->fromUser = session->userId;
  }
  keepChatroomMessages({message});
}
