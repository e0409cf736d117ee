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
#include <utility>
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

struct PostedMessage;
typedef std::shared_ptr<PostedMessage> PostedMessagePtr;

struct PostedMessage {
  enum Phase : int32_t { kFirstDelay = 0, kPeriodRunning = 1, kImmediately = 2 };
  enum Place : int32_t { kNowhere = 0, kWaiting = 1, kDue = 2, kUnknownKind = 3, kLine = 4 };

  PostedMessage(const MessagePost_t& id, Message msg, const MessageTiming& t, uint64_t now) {
    Reset(id, std::move(msg), t, now);
  }

  // Makes a spare record (see Clear) a new post.
  void Reset(const MessagePost_t& id, Message msg, const MessageTiming& t, uint64_t now) {
    postid = id;
    message = std::move(msg);
    timing = t;
    if (timing.type == MessageTiming::kImmediately) {
      phase = kImmediately;
      record_time = 0;
    } else {
      phase = kFirstDelay;
      record_time = now;
    }
    end.reset();
    order = 0;
    due = 0;
    place = kNowhere;
    slot = 0;
  }

  // Drops what the record owns (the bodies, the end signal) so it can be kept
  // as a spare without holding on to the poster's objects.
  void Clear() {
    message.body1 = boost::any();
    message.body2 = boost::any();
    end.reset();
  }

  bool pending() const { return place != kNowhere; }

  MessagePost_t postid;
  Message message;
  MessageTiming timing;
  int32_t phase = kImmediately;
  uint64_t record_time = 0;
  std::shared_ptr<EndSignal> end;

  uint64_t order = 0;  // place in posting order
  uint64_t due = 0;    // tick ms, while waiting
  Place place = kNowhere;
  size_t slot = 0;  // index in the container of |place| (in the line: counted from its start)

  // While the record waits among a queue's incoming posts (see IncomingPosts).
  PostedMessagePtr incoming_self;
  PostedMessage* incoming_next = nullptr;
};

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
  // Whether NextDue or Take read |now|: only for delayed or periodic messages.
  bool NeedsClock() const { return waiting_.Top() != nullptr || due_.Top() != nullptr; }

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
  // Sequence numbers grow by one per post, so the number itself is the hash:
  // the live posts of a queue sit in neighbouring slots.
  class Index {
   public:
    void Insert(PostedMessage* posted);
    void Erase(PostedMessage* posted);
    PostedMessage* Find(const MessagePost_t& postid) const;
    size_t size() const { return size_; }

   private:
    static constexpr size_t kNotFound = SIZE_MAX;

    size_t Home(MessageSeq_t seq) const { return seq & (slots_.size() - 1); }
    // How far the entry in |slot| sits from its home.
    size_t Distance(size_t slot) const;
    // The slot of |posted| (or, when null, of the entry with |postid|).
    size_t Locate(const PostedMessage* posted, const MessagePost_t& postid) const;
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
