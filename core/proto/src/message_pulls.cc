// The message and chatroom-message pull streams of the callback hub, and the
// waits their retries (and those of the other streams) go through.
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "core/comm/messagequeue/message_queue.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/pull_version_check.h"
#include "core/proto/src/pulling_message_publish_callback.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

constexpr int kPullTypeMessages = 0;
constexpr int kPullTypeChatroom = 1;
// Failed message pulls retried before the link counts as down; the chatroom
// stream gives up quietly after fewer.
constexpr int kMessageRetries = 10;
constexpr int kChatroomRetries = 5;

// Never lowers |head|. A failed exchange reloads |seen|, so the loop ends once the value is stored
// or another thread has already reached it.
void RaiseTo(std::atomic<int64_t>& head, int64_t value) {
  int64_t seen = head.load();
  while (seen < value && !head.compare_exchange_weak(seen, value)) {
  }
}

// Runs on the calling thread's message queue (the transport's "core::stn"
// thread), or on the default queue for a thread that has none.
void PostOnCallingQueue(int64_t delayMs, std::function<void()> call) {
  using namespace MessageQueue;
  MessageHandler_t handler = QueueAsyncHandler(CurrentThreadMessageQueue());
  if (handler == NullHandler) handler = QueueAsyncHandler(DefaultMessageQueue());
  MessageQueue::Message message(0, std::make_shared<AsyncInvokeFunction>(std::move(call)));
  PostMessage(handler, message, MessageTiming(delayMs));
}

void SendPull(StnCallBack* hub, int pullType, int64_t from, int64_t settingsHead,
              int64_t generation) {
  PullMessageRequest request;
  // Any type other than the chatroom's goes out as a message pull, while the callback keeps the
  // type it was given.
  request.pull_type = pullType == kPullTypeChatroom ? kPullTypeChatroom : kPullTypeMessages;
  request.current_version = from;
  PublishRawData(request.serializeToPBData(),
                 new PullingMessagePublishCallback(hub, pullType, settingsHead, generation),
                 kTopicPullMessage, false, false, false, "");
}

}  // namespace

void StnCallBack::SetRetryScheduler(RetryScheduler scheduler) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  retry_scheduler_ = std::move(scheduler);
}

void StnCallBack::SetClock(std::function<int64_t()> nowMs) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  now_ms_ = std::move(nowMs);
}

int64_t StnCallBack::NowMs() {
  std::function<int64_t()> now;
  {
    // The hook is copied under the lock and called outside it, so a clock that calls back into the
    // hub cannot deadlock on this mutex.
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    now = now_ms_;
  }
  if (now) return now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void StnCallBack::ScheduleRetry(int retries, std::function<void()> call) {
  RetryScheduler scheduler;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    scheduler = retry_scheduler_;
  }
  // |retries| counts the retries before this one: 0 waits 500 ms, 9 waits 5000 ms.
  int64_t delay = PullRetryDelayMs(retries);
  if (scheduler) {
    scheduler(delay, std::move(call));
  } else {
    PostOnCallingQueue(delay, std::move(call));
  }
}

// |continuation| marks a retry, which keeps the retry count; a |generation| of 0 stands for the
// current session. A retry brings the generation of its failed pull, so a login in between ends it
// here.
void StnCallBack::PullMessages(int64_t targetHead, int pullType, bool continuation,
                               int64_t settingsHead, int64_t generation) {
  if (generation == 0) generation = CurrentSessionGeneration();
  if (!IsCurrentSessionGeneration(generation) || !IsAuthed()) return;
  if (pullType == kPullTypeChatroom) {
    SyncStream& room = sync_.chatroom;
    // Recorded even while a pull is in flight: the notice starts nothing now, but onPulledMessages
    // goes on to this target.
    RaiseTo(room.target_head, targetHead);
    if (!continuation) room.retries.store(0);
    if (room.in_flight.load() || room.local_head.load() >= targetHead) return;
    room.in_flight.store(true);
    SendPull(this, pullType, room.local_head.load(), settingsHead, generation);
    return;
  }
  SyncStream& messages = sync_.messages;
  if (messages.in_flight.load() || messages.local_head.load() >= targetHead) {
    if (messages.local_head.load() < targetHead) return;  // the pull under way gets there
    // Here the stream is caught up. The first time, the status changes and the settings pull
    // starts if the store is behind |settingsHead|; once the status is receiving, nothing more is
    // done.
    if (status_.load() == kConnectionStatusReceiving) return;
    SetConnectionStatus(kConnectionStatusReceiving);
    if (sync_.settings.local_head.load() < settingsHead) {
      PullSettings(settingsHead, false, generation);
    }
    return;
  }
  // onPullFailure gives up after the tenth retry; a retry that still finds
  // more failures than that behind it ends the same way.
  if (continuation && messages.retries.load() > kMessageRetries) {
    SetConnectionStatus(kConnectionStatusUnconnected);
    return;
  }
  messages.in_flight.store(true);
  SendPull(this, pullType, messages.local_head.load(), settingsHead, generation);
}

void StnCallBack::onPulledMessages(const std::vector<TMessage>& messages, int64_t current,
                                   int64_t head, int pullType, int64_t settingsHead,
                                   int64_t generation) {
  // An answer from an older session must not touch the flags and heads that the current session's
  // pull is using.
  if (!IsCurrentSessionGeneration(generation)) return;
  bool chatroom = pullType == kPullTypeChatroom;
  SyncStream& stream = chatroom ? sync_.chatroom : sync_.messages;
  int64_t local = stream.local_head.load();
  // Checked before anything is saved or reported; an unusable answer counts as a failed pull and
  // is retried from the same head.
  if (!IsUsablePullAnswer(local, current, head, !messages.empty())) {
    onPullFailure(kErrorCodeDecodeFailure, pullType, settingsHead, generation);
    return;
  }
  int64_t reached = std::max(local, current);
  MessageDB* store = MessageDB::Instance();
  // A batch stores the head it reaches in its own transaction; writing it
  // again would only run a statement that changes nothing.
  bool saved =
      reached <= stream.committed_head.load() ||
      (chatroom ? store->UpdateChatroomTimeline(reached) : store->UpdateMessageTimeline(reached));
  if (!saved) {
    onPullFailure(kErrorCodeDecodeFailure, pullType, settingsHead, generation);
    return;
  }
  // The flag must be cleared and the local head raised before PullMessages below, which sends
  // nothing while a pull is in flight and starts the next one from that head.
  stream.in_flight.store(false);
  stream.retries.store(0);
  RaiseTo(stream.local_head, reached);
  if (chatroom) RaiseTo(stream.target_head, head);
  NotifyReceiveMessages(messages, head > reached);
  // If a notice announced 6 and the answer names 4, the chatroom stream still goes on to 6. The
  // message stream follows the answer's head alone.
  int64_t next = chatroom ? std::max(head, stream.target_head.load()) : head;
  // Also called when nothing is left to pull: for messages, that call is what sets the receiving
  // status.
  PullMessages(next, pullType, false, settingsHead, generation);
}

void StnCallBack::onPullFailure(int, int pullType, int64_t settingsHead, int64_t generation) {
  if (!IsCurrentSessionGeneration(generation)) return;
  if (pullType == kPullTypeChatroom) {
    SyncStream& room = sync_.chatroom;
    // Cleared before any return, or a stream that gave up would block every later notice.
    room.in_flight.store(false);
    if (!IsAuthed() || room.local_head.load() >= room.target_head.load() ||
        room.retries.load() >= kChatroomRetries) {
      return;
    }
    // Returns the count before the increment, so the first failure waits the shortest time; the
    // sixth in a row finds 5 and gives up.
    int retries = room.retries.fetch_add(1);
    ScheduleRetry(retries, [this, generation] {
      // The target is read when the retry runs, so a notice that arrives during the wait is
      // included.
      PullMessages(sync_.chatroom.target_head.load(), kPullTypeChatroom, true, 0, generation);
    });
    return;
  }
  SyncStream& messages = sync_.messages;
  messages.in_flight.store(false);
  if (!IsAuthed()) return;
  // True at the eleventh failure in a row, after ten retries.
  if (messages.retries.load() >= kMessageRetries) {
    SetConnectionStatus(kConnectionStatusUnconnected);
    return;
  }
  int retries = messages.retries.fetch_add(1);
  ScheduleRetry(retries, [this, pullType, settingsHead, generation] {
    // A message retry asks for everything up to the latest, so it needs no remembered target; the
    // answer tells where the head is.
    PullMessages(kPullToLatest, pullType, true, settingsHead, generation);
  });
}

}  // namespace core::stn
