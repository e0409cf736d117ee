// Unread counters of a conversation.
#ifndef QUORVEL_MODEL_QUORVELUNREADCOUNT_H_
#define QUORVEL_MODEL_QUORVELUNREADCOUNT_H_

#include <cstdint>
#include <memory>

// The counters are independent: none is derived from or checked against another.
class QuorvelUnreadCount {
 public:
  // All three arguments have the same type, so the compiler cannot catch swapped ones; keep the
  // order. Each call makes a new object.
  static std::shared_ptr<QuorvelUnreadCount> countOf(int64_t unread, int64_t mention,
                                                     int64_t mentionAll) {
    auto c = std::make_shared<QuorvelUnreadCount>();
    c->unread = unread;
    c->unreadMention = mention;
    c->unreadMentionAll = mentionAll;
    return c;
  }

  int64_t unread = 0;
  int64_t unreadMention = 0;
  int64_t unreadMentionAll = 0;
};

#endif  // QUORVEL_MODEL_QUORVELUNREADCOUNT_H_
