// The pending messages of one queue. Messages not yet due wait in a min-heap
// by due time; once due they move to a min-heap by their place in posting
// order. Immediate ones, posted in that order, simply line up. So the run loop
// finds the next message in logarithmic time however many delayed posts wait. A periodic
// message keeps its place when it goes back to wait. Post ids are indexed for
// cancels and waits. Every call is made under the queue's lock.
#ifndef CORE_COMM_MESSAGEQUEUE_PENDING_MESSAGES_H_
#define CORE_COMM_MESSAGEQUEUE_PENDING_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/thread/condition.h"

namespace MessageQueue {

// What a waiter for one post waits on. It outlives the record, so the record
// can be freed after the queue's lock is released.
struct EndSignal {
  Condition cond;
  bool ended = false;
};

struct PostedMessage {
  enum Phase : int32_t { kFirstDelay = 0, kPeriodRunning = 1, kImmediately = 2 };
  enum Place : int32_t { kNowhere = 0, kWaiting = 1, kDue = 2, kUnknownKind = 3, kLine = 4 };

  PostedMessage(const MessagePost_t& id, const Message& msg, const MessageTiming& t, uint64_t now)
      : postid(id), message(msg), timing(t) {
    if (timing.type == MessageTiming::kImmediately) {
      phase = kImmediately;
      record_time = 0;
    } else {
      phase = kFirstDelay;
      record_time = now;
    }
  }

  bool pending() const { return place != kNowhere; }

  MessagePost_t postid;
  Message message;
  MessageTiming timing;
  int32_t phase;
  uint64_t record_time;
  std::shared_ptr<EndSignal> end;

  uint64_t order = 0;  // place in posting order
  uint64_t due = 0;    // tick ms, while waiting
  Place place = kNowhere;
  size_t slot = 0;  // index in the container of |place| (in the line: counted from its start)
};

typedef std::shared_ptr<PostedMessage> PostedMessagePtr;

class PendingMessages {
 public:
  PendingMessages() = default;
  PendingMessages(const PendingMessages&) = delete;
  PendingMessages& operator=(const PendingMessages&) = delete;

  // Appends |posted| at the end of the posting order.
  void Append(PostedMessagePtr posted);
  PostedMessagePtr Remove(PostedMessage* posted);

  PostedMessage* Find(const MessagePost_t& postid) const;
  // The first in posting order with this handler id and title, or null.
  PostedMessage* FindSameTitle(const MessageHandler_t& handlerid, MessageTitle_t title) const;
  // The pending messages |match| accepts, in no particular order.
  template <typename Match>
  std::vector<PostedMessage*> Select(const Match& match) const {
    std::vector<PostedMessage*> selected;
    for (const auto* items : {&waiting_.items(), &due_.items(), &unknown_kind_}) {
      for (const PostedMessagePtr& posted : *items) {
        if (match(*posted)) selected.push_back(posted.get());
      }
    }
    for (const PostedMessagePtr& posted : line_) {
      if (posted && match(*posted)) selected.push_back(posted.get());
    }
    return selected;
  }

  // Moves what is due at |now| among the due ones and returns the first due in
  // posting order (null when none is due). |wait_bound| is lowered to the time
  // the earliest waiting one still needs. |unknown_before| gets how many
  // messages of an unknown kind were posted before the returned one (all of
  // them when none is due).
  PostedMessage* NextDue(uint64_t now, int64_t& wait_bound, size_t& unknown_before);
  // Takes the due message |next| to run at |now|: a one-shot one leaves, a
  // periodic one goes back to wait for its next period in its old place.
  PostedMessagePtr Take(PostedMessage* next, uint64_t now);

  bool empty() const { return index_.size() == 0; }

 private:
  // A min-heap of owned records that keeps each record's slot up to date.
  class Heap {
   public:
    explicit Heap(bool (*before)(const PostedMessage&, const PostedMessage&)) : before_(before) {}
    void Push(PostedMessagePtr posted);
    PostedMessagePtr RemoveAt(size_t slot);
    PostedMessage* Top() const { return items_.empty() ? nullptr : items_.front().get(); }
    const std::vector<PostedMessagePtr>& items() const { return items_; }

   private:
    void Place(size_t slot);
    void SiftUp(size_t slot);
    void SiftDown(size_t slot);

    bool (*before_)(const PostedMessage&, const PostedMessage&);
    std::vector<PostedMessagePtr> items_;
  };

  // Post sequence number to record, in one open-addressed table, so a post
  // costs no allocation of its own. Numbers may repeat after wrap-around.
  class Index {
   public:
    void Insert(PostedMessage* posted);
    void Erase(PostedMessage* posted);
    PostedMessage* Find(const MessagePost_t& postid) const;
    size_t size() const { return size_; }

   private:
    size_t Home(MessageSeq_t seq) const { return (seq * 2654435761u) & (slots_.size() - 1); }
    void Grow();

    std::vector<PostedMessage*> slots_;
    size_t size_ = 0;
  };

  static bool DueSooner(const PostedMessage& a, const PostedMessage& b);
  static bool PostedEarlier(const PostedMessage& a, const PostedMessage& b);

  void Wait(PostedMessagePtr posted);
  void TrimLine();

  uint64_t next_order_ = 0;
  Heap waiting_{&DueSooner};
  Heap due_{&PostedEarlier};
  // Immediate messages in posting order; a cancelled one leaves an empty slot
  // until the line's front passes it. |line_start_| counts the slots gone.
  std::deque<PostedMessagePtr> line_;
  size_t line_start_ = 0;
  // Reported on every round, as the loop cannot tell when they would be due.
  std::vector<PostedMessagePtr> unknown_kind_;
  Index index_;
};

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_PENDING_MESSAGES_H_
