// Pieces that the user and group queries of the store share: the first
// fourteen columns of a user row turned into a TUserInfo, and the group
// column list in the record's order.
#ifndef CORE_PROTO_SRC_DB_USER_GROUP_ROWS_H_
#define CORE_PROTO_SRC_DB_USER_GROUP_ROWS_H_

#include <string>
#include <vector>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// Columns 0-13: _uid, _username, _nickname, _avatar, _gender, _mobile,
// _email, _address, _company, _social, _extra, _type, _verified, _update_dt.
TUserInfo ReadUserColumns(DB2* db, RecyclableStatement& stmt);

// _uid first; the group queries read the columns after it in this order.
const std::vector<std::string>& GroupColumns();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_USER_GROUP_ROWS_H_
