// The local IM store that the protocol and the bridge call: messages,
// conversations, unread counts and the rest, over the one connection of DB2.
// It has no lock of its own; DB2 serialises statements and transactions.
#ifndef CORE_PROTO_SRC_DB_MESSAGE_DB_H_
#define CORE_PROTO_SRC_DB_MESSAGE_DB_H_

#include <cstdint>
#include <map>
#include <mutex>

namespace core::stn {

class MessageDB {
 public:
  // Bit 0 of a content type's flags: its messages are stored. Bit 1: a
  // received message of the type may stay unread.
  static constexpr int32_t kFlagPersist = 1;
  static constexpr int32_t kFlagCount = 2;

  static MessageDB* Instance();
  virtual ~MessageDB() = default;

  MessageDB(const MessageDB&) = delete;
  MessageDB& operator=(const MessageDB&) = delete;

  void RegisterMessageFlag(int32_t type, int32_t flags);
  // 1 (stored, not counted) for a type that was never registered.
  int32_t GetMessageFlag(int32_t type);

 private:
  MessageDB() = default;

  std::mutex flags_mutex_;
  std::map<int32_t, int32_t> flags_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_MESSAGE_DB_H_
