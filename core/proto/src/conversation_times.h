// The conversation times a batch of stored messages moves, kept while its
// transaction is open and written once per conversation before it commits:
// a pulled batch then raises each conversation's time once, not once a
// message. Conversations keep the order of their first message, so rows the
// writes make are made in the order single writes would have made them.
#ifndef CORE_PROTO_SRC_CONVERSATION_TIMES_H_
#define CORE_PROTO_SRC_CONVERSATION_TIMES_H_

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/proto/src/db/message_db.h"

namespace core::stn {

class ConversationTimes {
 public:
  void Raise(int32_t type, const std::string& target, int32_t line, int64_t time) {
    auto [at, added] = index_.try_emplace(Key(type, line, target), times_.size());
    if (added) {
      times_.push_back(Time{type, target, line, time});
    } else if (times_[at->second].time < time) {
      times_[at->second].time = time;
    }
  }

  // Writes and forgets what was kept; false when a write failed (the
  // caller's transaction is then to be rolled back).
  bool Write(MessageDB& store) {
    std::vector<Time> times;
    times.swap(times_);
    index_.clear();
    for (const Time& t : times) {
      if (!store.UpdateConversationTimestamp(t.type, t.target, t.line, t.time)) return false;
    }
    return true;
  }

 private:
  struct Time {
    int32_t type;
    std::string target;
    int32_t line;
    int64_t time;
  };
  using Key = std::tuple<int32_t, int32_t, std::string>;

  std::vector<Time> times_;
  std::map<Key, size_t> index_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_CONVERSATION_TIMES_H_
