// Each conversation's unread counts, kept in t_conversation_unread by the
// store's own writes of message statuses, in the transaction of each write:
// the conversation list and GetUnreadCount read one row per conversation
// instead of counting its unread messages. A conversation without a row has
// none unread. The store's writes keep the counts, not triggers: a statement
// that fires a trigger copies every page it changes to a statement journal,
// each copy encrypted like a page of the file, which costs a stored message
// several times its own insert.
#ifndef CORE_PROTO_SRC_DB_UNREAD_COUNTS_H_
#define CORE_PROTO_SRC_DB_UNREAD_COUNTS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace core::stn::unread {

// Statuses 3, 4 and 5: unread, mentioning the account, all or no one.
bool IsUnread(int32_t status);

// Where a message row is and the status it holds.
struct RowStatus {
  int32_t type = 0;
  int32_t line = 0;
  std::string target;
  int32_t status = 0;
};
// The row whose |key| column ("_id" or "_uid") holds |value|; none when there
// is no such row or the read failed.
std::optional<RowStatus> ReadRow(const char* key, int64_t value);

// |delta| messages of |status| more (or fewer) in the conversation; nothing
// for a status that is not unread. Inside a transaction the change is kept
// until the transaction commits (or dropped when it rolls back), and written
// then, once per conversation. False when a statement failed.
bool Add(int32_t type, int32_t line, const std::string& target, int32_t status, int delta);
// A row of |from| changed to |to| in place.
bool Moved(const RowStatus& from, int32_t to);
// The conversation's counts taken anew from its messages' statuses (through
// the index of conversations and statuses, so as many steps as it has unread).
bool Recount(int32_t type, int32_t line, const std::string& target);
// Writes the open transaction's kept changes now; readers of the counts
// inside a transaction call it first.
bool Flush();
// Every conversation |where| names (a condition over _conv_type and
// _conv_line; empty for all) has none unread.
bool Clear(const std::string& where);

}  // namespace core::stn::unread

#endif  // CORE_PROTO_SRC_DB_UNREAD_COUNTS_H_
