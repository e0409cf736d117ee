// Which conversations the store's writes may have changed, so that a reader
// holding a conversation list can read again only the rows that moved.
//
// Every write statement of the store is noted here, with a generation that
// only grows. A write made inside a Scope is known to touch only its one
// conversation; any other write (user and group infos, settings, removals,
// schema, a new connection) may touch every row, so it changes them all.
#ifndef CORE_PROTO_SRC_DB_CONVERSATION_CHANGES_H_
#define CORE_PROTO_SRC_DB_CONVERSATION_CHANGES_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace core::stn {

struct ConversationRef {
  int32_t type = 0;
  int32_t line = 0;
  std::string target;
  bool operator<(const ConversationRef& o) const {
    return std::tie(type, line, target) < std::tie(o.type, o.line, o.target);
  }
  bool operator==(const ConversationRef& o) const = default;
};

class ConversationChanges {
 public:
  static ConversationChanges& Instance();

  // Writes of this thread while it lives touch |conversation| alone.
  class Scope {
   public:
    Scope(int32_t type, const std::string& target, int32_t line);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const ConversationRef* outer_;
    ConversationRef conversation_;
  };

  // Called by the store for each write statement, before it runs.
  void NoteWrite();
  // Every row may have changed (a connection opened or closed).
  void NoteEverythingChanged();

  // The generation now: a reader takes it before it reads.
  uint64_t Generation();
  // The conversations written after |generation|; none when any write since
  // then may have touched every row.
  std::optional<std::vector<ConversationRef>> ChangedSince(uint64_t generation);

 private:
  ConversationChanges() = default;

  std::mutex mutex_;
  uint64_t generation_ = 1;
  uint64_t everything_ = 1;
  // Each conversation's last write, and the same by generation: a reader
  // asks for the few written since its read, not for every conversation
  // ever written.
  std::map<ConversationRef, uint64_t> written_;
  std::map<uint64_t, ConversationRef> by_generation_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_CONVERSATION_CHANGES_H_
