// Pieces that every read and write of whole messages shares: the message
// column list, a row turned into a TMessage, the stored form of id lists, and
// the condition that keeps hidden group notices from standing for a
// conversation.
#ifndef CORE_PROTO_SRC_DB_MESSAGE_ROW_H_
#define CORE_PROTO_SRC_DB_MESSAGE_ROW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/im_records.h"

namespace core::stn::store {

// Content types with rules of their own in the store.
constexpr int32_t kRecallNotice = 80;
constexpr int32_t kDeleteNotice = 81;
constexpr int32_t kQuitGroupNotice = 107;
constexpr int32_t kDismissGroupNotice = 108;

// The 24 columns of a whole message; column 0 is _id, column 23 _extra.
const std::vector<std::string>& MessageColumns();
// The same without _id, as inserted.
std::vector<std::string> MessageInsertColumns();

// Reads a row selected with MessageColumns().
TMessage ReadMessageRow(DB2* db, RecyclableStatement& stmt);

// Lists are stored joined with ","; an empty text reads as an empty list.
std::string JoinList(const std::vector<std::string>& items);
std::vector<std::string> SplitList(const std::string& text);
// Numbers written into SQL text: "1,3".
std::string NumberList(const std::vector<int32_t>& values);

// False for a dismiss-group notice in a group conversation and for a
// quit-group notice the account sent there; binds the account's id once.
std::string HiddenNoticeCondition(const std::string& alias);
// The account's user id, asked anew for every statement.
std::string AccountUserId();

}  // namespace core::stn::store

#endif  // CORE_PROTO_SRC_DB_MESSAGE_ROW_H_
