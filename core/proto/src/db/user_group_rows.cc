#include "core/proto/src/db/user_group_rows.h"

namespace core::stn {

TUserInfo ReadUserColumns(DB2* db, RecyclableStatement& stmt) {
  TUserInfo u;
  u.userId = db->ColumnText(stmt, 0);
  u.username = db->ColumnText(stmt, 1);
  u.nickname = db->ColumnText(stmt, 2);
  u.avatar = db->ColumnText(stmt, 3);
  u.gender = db->ColumnInt(stmt, 4);
  u.mobile = db->ColumnText(stmt, 5);
  u.email = db->ColumnText(stmt, 6);
  u.address = db->ColumnText(stmt, 7);
  u.company = db->ColumnText(stmt, 8);
  u.social = db->ColumnText(stmt, 9);
  u.extra = db->ColumnText(stmt, 10);
  u.userType = db->ColumnInt(stmt, 11);
  u.verified = db->ColumnInt(stmt, 12) != 0 ? 1 : 0;
  u.updatedAt = db->ColumnInt64(stmt, 13);
  return u;
}

const std::vector<std::string>& GroupColumns() {
  static const auto* columns = new std::vector<std::string>{"_uid",
                                                            "_name",
                                                            "_avatar",
                                                            "_owner",
                                                            "_type",
                                                            "_extra",
                                                            "_member_count",
                                                            "_update_dt",
                                                            "_mute",
                                                            "_join_type",
                                                            "_private_chat",
                                                            "_searchable",
                                                            "_history_message_state",
                                                            "_max_member_count"};
  return *columns;
}

}  // namespace core::stn
