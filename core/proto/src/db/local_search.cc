// Local search over the stored messages, friends and groups. The keyword is
// always bound, and its own "%", "_" and "\" are escaped so that they match
// themselves.
#include "core/log/qlogger.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/message_row.h"
#include "core/proto/src/db/user_group_rows.h"

namespace core::stn {

namespace {

// "%keyword%" with the keyword's wildcards escaped by "\".
std::string LikePattern(const std::string& keyword) {
  // The keyword 50%_a becomes %50\%\_a%, where only the outer percent signs are wildcards. The
  // backslash is escaped too, or one typed by the user would change the meaning of the character
  // after it.
  std::string pattern = "%";
  for (char ch : keyword) {
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  return pattern + "%";
}

// A LIKE test of |column| against a bound pattern from LikePattern.
std::string Like(const std::string& column) { return column + " like ? escape '\\'"; }

// Reads columns 0 to 13 by position, so a query that uses it must select GroupColumns() first, and
// the order here must follow that list.
TGroupInfo ReadGroup(DB2* db, RecyclableStatement& stmt) {
  TGroupInfo g;
  g.groupId = db->ColumnText(stmt, 0);
  g.name = db->ColumnText(stmt, 1);
  g.avatar = db->ColumnText(stmt, 2);
  g.ownerUserId = db->ColumnText(stmt, 3);
  g.groupType = db->ColumnInt(stmt, 4);
  g.extra = db->ColumnText(stmt, 5);
  g.memberCount = db->ColumnInt(stmt, 6);
  g.updatedAt = db->ColumnInt64(stmt, 7);
  g.mute = db->ColumnInt(stmt, 8);
  g.joinType = db->ColumnInt(stmt, 9);
  g.privateChat = db->ColumnInt(stmt, 10);
  g.searchable = db->ColumnInt(stmt, 11);
  g.historyMessageState = db->ColumnInt(stmt, 12);
  g.maxMemberCount = db->ColumnInt(stmt, 13);
  return g;
}

// An empty keyword would give the pattern "%%", which matches any text, so it is turned away and
// the search returns nothing.
bool CanSearch(const std::string& keyword) {
  return !keyword.empty() && DB2::Instance()->IsOpened();
}

}  // namespace

// Searches within one conversation, given by type, target and line. Rows come newest first, so a
// limit keeps the latest matches.
std::vector<TMessage> MessageDB::SearchMessages(int32_t type, const std::string& target,
                                                int32_t line, const std::string& keyword,
                                                int32_t limit) {
  std::vector<TMessage> result;
  if (!CanSearch(keyword)) return result;
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(
      *db,
      DB2::BuildSelectSql(
          "t_message", store::MessageColumns(),
          "_conv_type=? and _conv_line=? and _conv_target=? and " + Like("_cont_searchable"),
          "_timestamp desc", limit),
      error);
  if (error != 0) return result;
  // The bind numbers follow the question marks in the condition above: type, line, target, then
  // the pattern. Reordering the condition means renumbering these.
  db->BindInt(stmt, type, 1);
  db->BindInt(stmt, line, 2);
  db->BindText(stmt, target, 3);
  db->BindText(stmt, LikePattern(keyword), 4);
  while (db->executeSelect(stmt)) result.push_back(store::ReadMessageRow(db, stmt));
  return result;
}

// Works in two passes: a grouped query gives one row per conversation with its number of matches,
// then the message itself is loaded for conversations with exactly one match. An empty types or
// lines list means no filter on that field.
std::vector<TConversationSearchResult> MessageDB::SearchConversations(
    const std::vector<int32_t>& types, const std::vector<int32_t>& lines,
    const std::string& keyword, int32_t limit) {
  std::vector<TConversationSearchResult> result;
  if (!CanSearch(keyword)) return result;
  DB2* db = DB2::Instance();
  // The pattern test comes first and holds the only placeholder, so it is bound as 1 whichever
  // filters follow. The lists vary in length and hold integers, so they are written into the SQL
  // as numbers.
  std::string where = Like("_cont_searchable");
  if (!types.empty()) where += " and _conv_type in (" + store::NumberList(types) + ")";
  if (!lines.empty()) where += " and _conv_line in (" + store::NumberList(lines) + ")";
  // Runs parallel to result: entry i belongs to result[i], so both must be pushed together.
  std::vector<int64_t> single_ids;
  {
    int error = 0;
    RecyclableStatement stmt(
        *db,
        DB2::BuildSelectSql(
            "t_message",
            {"count(*)", "_id", "_conv_type", "_conv_target", "_conv_line", "_timestamp"}, where,
            "_timestamp desc", limit, 0, " _conv_type, _conv_target, _conv_line"),
        error);
    if (error != 0) return result;
    db->BindText(stmt, LikePattern(keyword), 1);
    while (db->executeSelect(stmt)) {
      int32_t count = db->ColumnInt(stmt, 0);
      if (count == 0) continue;
      TConversationSearchResult hit;
      hit.matchedCount = count;
      hit.conversationType = db->ColumnInt(stmt, 2);
      hit.targetId = db->ColumnText(stmt, 3);
      hit.line = db->ColumnInt(stmt, 4);
      hit.timestamp = db->ColumnInt64(stmt, 5);
      // In a grouped row, _id is certain to be the matching message only when the count is 1.
      // Larger groups get 0, which the loop below skips.
      single_ids.push_back(count == 1 ? db->ColumnInt64(stmt, 1) : 0);
      result.push_back(std::move(hit));
    }
  }
  // Runs after the block above has ended the grouped statement, so GetMessageById does not run
  // inside that query. Conversations with several matches keep a default matchedMessage.
  for (size_t i = 0; i < result.size(); ++i) {
    if (single_ids[i] > 0) result[i].matchedMessage = GetMessageById(single_ids[i]);
  }
  return result;
}

std::vector<TUserInfo> MessageDB::SearchFriends(const std::string& keyword, int32_t limit) {
  std::vector<TUserInfo> result;
  if (!CanSearch(keyword)) return result;
  DB2* db = DB2::Instance();
  int error = 0;
  // Here l is t_friend and r is t_user. The parentheses around the two LIKE tests matter: "and"
  // binds tighter than "or", so without them an alias match would skip the join and state
  // conditions. No t_friend columns are selected, so the user columns start at 0.
  RecyclableStatement stmt(
      *db,
      DB2::BuildJoinSelectSql(
          "t_friend", {}, "t_user",
          {"_uid", "_username", "_nickname", "_avatar", "_gender", "_mobile", "_email", "_address",
           "_company", "_social", "_extra", "_type", "_verified", "_update_dt"},
          "l._friend_uid = r._uid and l._state = 0 and (" + Like("r._nickname") + " or " +
              Like("l._alias") + ") ",
          "", limit),
      error);
  if (error != 0) return result;
  std::string pattern = LikePattern(keyword);
  // The same pattern fills both placeholders, nickname first and alias second.
  db->BindText(stmt, pattern, 1);
  db->BindText(stmt, pattern, 2);
  while (db->executeSelect(stmt)) {
    TUserInfo u = ReadUserColumns(db, stmt);
    result.push_back(std::move(u));
  }
  qerror("").TSF("search friends result length:%0", result.size());
  return result;
}

// Searches by group name first, then by member user name, and merges the second into the first by
// group id. The limit goes to each query separately, so with 10 the list can hold more than 10
// groups.
std::vector<TGroupSearchResult> MessageDB::SearchGroups(const std::string& keyword, int32_t limit) {
  std::vector<TGroupSearchResult> result;
  if (!CanSearch(keyword)) return result;
  DB2* db = DB2::Instance();
  std::string pattern = LikePattern(keyword);
  {
    int error = 0;
    RecyclableStatement byName(
        *db, DB2::BuildSelectSql("t_group", GroupColumns(), Like("_name"), "", limit), error);
    // If this statement cannot be prepared, the name matches are left out and the member search
    // still runs.
    if (error == 0) {
      db->BindText(byName, pattern, 1);
      while (db->executeSelect(byName)) {
        TGroupSearchResult hit;
        hit.groupInfo = ReadGroup(db, byName);
        hit.matchType = TGroupSearchResult::kMatchName;
        result.push_back(std::move(hit));
      }
    }
  }
  int error = 0;
  // Gives one row per matching member, so a group with three matches comes back three times and
  // uses three rows of the limit. Members of type 4 are left out.
  RecyclableStatement byMember(
      *db,
      DB2::BuildTripleJoinSelectSql(
          "t_group", GroupColumns(), "t_group_member", {}, "t_user", {"_uid", "_username"},
          "l._uid = m._gid and m._mid = r._uid and m._type <> 4 and " + Like("r._username"), "", "",
          limit, 0),
      error);
  if (error != 0) return result;
  db->BindText(byMember, pattern, 1);
  while (db->executeSelect(byMember)) {
    std::string groupId = db->ColumnText(byMember, 0);
    // GroupColumns() takes columns 0 to 13, _uid of the user is 14 and _username is 15. Adding a
    // group column shifts this index.
    std::string name = db->ColumnText(byMember, 15);
    TGroupSearchResult* found = nullptr;
    // The scan also covers groups added by this loop, so a second matching member joins the
    // existing hit instead of creating a duplicate.
    for (auto& hit : result) {
      if (hit.groupInfo.groupId == groupId) {
        found = &hit;
        break;
      }
    }
    if (found != nullptr) {
      found->matchedMemberNames.push_back(name);
      found->matchType = TGroupSearchResult::kMatchNameAndMember;
    } else {
      TGroupSearchResult hit;
      hit.groupInfo = ReadGroup(db, byMember);
      hit.matchType = TGroupSearchResult::kMatchMember;
      hit.matchedMemberNames.push_back(name);
      result.push_back(std::move(hit));
    }
  }
  return result;
}

}  // namespace core::stn
