// Plain posts on their way into a queue. Posters push without taking the
// queue's lock; whoever next holds that lock moves them, in the order they were
// pushed, into the queue's pending messages. So a busy poster and the run loop
// meet on the lock only while the loop sleeps.
#ifndef CORE_COMM_MESSAGEQUEUE_INCOMING_POSTS_H_
#define CORE_COMM_MESSAGEQUEUE_INCOMING_POSTS_H_

#include <atomic>
#include <vector>

#include "core/comm/messagequeue/pending_messages.h"

namespace MessageQueue {

class IncomingPosts {
 public:
  IncomingPosts() = default;
  ~IncomingPosts();
  IncomingPosts(const IncomingPosts&) = delete;
  IncomingPosts& operator=(const IncomingPosts&) = delete;

  // Any thread. A push is seen by every Take that starts after it.
  void Push(PostedMessagePtr posted);
  // Appends to |out|, oldest first, every record pushed so far.
  void Take(std::vector<PostedMessagePtr>& out);
  bool empty() const { return head_.load() == nullptr; }

 private:
  // Newest first; each record owns itself while it is here.
  std::atomic<PostedMessage*> head_{nullptr};
};

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_INCOMING_POSTS_H_
