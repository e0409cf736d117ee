/*
 * Turns group change notices into JSON payloads and back, and into one line of Chinese text for
 * the current viewer. Each notice lists its fields as keys with pointers; the base class walks
 * that list to write the present ones and to fill them on reading, so a subclass needs no JSON
 * code of its own. The digests read those fields, put "你" for the viewer and ask nameOf() for
 * other people. The viewer's id and the cached names come from shared services at the time of the
 * call, so the same notice can read differently later.
 */
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelJSON.h"

namespace {

const std::string kQuote = "\"";

std::vector<std::string> IdsOrEmpty(const QuorvelOptionalIds& ids) {
  return ids ? *ids : std::vector<std::string>{};
}

// The separator goes before each part but the first: {"a", "b"} with "," gives "a,b", one part
// stands alone and no parts give an empty string.
std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::shared_ptr<QuorvelMessagePayload> QuorvelGroupNotificationContent::encode() const {
  auto payload = makePayload(type());
  QuorvelJSON::Object o = QuorvelJSON::Object::object();
  // fields() hands out pointers for decoding too; encoding only reads them.
  for (const Field& f : const_cast<QuorvelGroupNotificationContent*>(this)->fields()) {
    // Absent fields leave out their key rather than writing null, while a present but empty text
    // or list is still written.
    if (f.text && *f.text) o[f.key] = **f.text;
    if (f.ids && *f.ids) o[f.key] = **f.ids;
  }
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

// Every listed field is assigned whatever the JSON holds, so a value of the wrong kind clears the
// field instead of leaving an earlier one in place.
void QuorvelGroupNotificationContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelNotificationMessageContent::decode(payload);
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  for (const Field& f : fields()) {
    if (f.text) *f.text = QuorvelJSON::string(o, f.key);
    if (f.ids) *f.ids = QuorvelJSON::stringArray(o, f.key);
  }
}

// Reads the user id anew on each call, so a change of login changes the next digest. With nobody
// logged in, a notice without an operator therefore reads "你", while an id from a member list
// always holds a value and matches nobody.
bool QuorvelGroupNotificationContent::isViewer(const QuorvelOptionalText& user) {
  return user == QuorvelNetworkService::sharedInstance().userId();
}

std::string QuorvelGroupNotificationContent::nameOf(const QuorvelOptionalText& user,
                                                    Fallback fallback) const {
  // A cached name wins over all the fallback forms. The groupId goes along because a person's name
  // can differ by group, so it should be set before a digest is asked for.
  if (auto name = QuorvelIMService::sharedQuorvelIMService().cachedDisplayName(user, groupId)) {
    return *name;
  }
  const std::string id = user.value_or("");
  switch (fallback) {
    case Fallback::user:
      return "用户<" + id + ">";
    case Fallback::manager:
      return "管理员<" + id + ">";
    case Fallback::id:
      break;
  }
  return id;
}

// Create ----------------------------------------------------------------------

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelCreateGroupNotificationContent::fields() {
  // The keys are the stored format: renaming one would make notices already written lose that
  // field when read. This notice calls its actor "creatorUserId", where the other twelve use
  // "operatorUserId".
  return {{"creatorUserId", &creatorUserId, nullptr},
          {"groupName", &groupName, nullptr},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelCreateGroupNotificationContent::digest(
    const QuorvelMessage*) const {
  const std::string subject =
      isViewer(creatorUserId) ? "你" : nameOf(creatorUserId, Fallback::user);
  return subject + "创建了群" + kQuote + groupName.value_or("") + kQuote;
}

// Add members -----------------------------------------------------------------

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelAddGroupMemberNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"memberUserIds", nullptr, &memberUserIds},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelAddGroupMemberNotificationContent::digest(
    const QuorvelMessage*) const {
  const std::vector<std::string> members = IdsOrEmpty(memberUserIds);
  if (members.empty()) return std::nullopt;
  const bool by_viewer = isViewer(operatorUserId);
  // The size test has to come before members[0] is read, and the operator must be known to hold a
  // value before it is dereferenced. ivy adding {ivy} reads "ivy加入了群聊", while ivy adding {ivy,
  // ben} stays an invitation.
  if (members.size() == 1 && operatorUserId && members[0] == *operatorUserId) {
    return (by_viewer ? std::string("你") : nameOf(operatorUserId, Fallback::id)) + "加入了群聊";
  }
  // The conditional takes in the whole sum, so "邀请" is appended to the name branch alone and the
  // viewer's text has to carry it already.
  std::string text =
      by_viewer ? std::string("你邀请") : nameOf(operatorUserId, Fallback::id) + "邀请";
  std::vector<std::string> names;
  for (const std::string& m : members) {
    names.push_back(isViewer(m) ? std::string("你") : nameOf(m, Fallback::id));
  }
  // With amy inviting ben, known as 小明, and the viewer, the parts are "amy邀请", a space, "小明 你" and
  // "加入了群聊".
  return text + " " + Join(names, " ") + "加入了群聊";
}

// Kick off --------------------------------------------------------------------

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelKickoffGroupMemberNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"memberUserIds", nullptr, &kickedMemberUserIds},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelKickoffGroupMemberNotificationContent::digest(
    const QuorvelMessage*) const {
  std::string text =
      (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::user)) +
      "把";
  // Each name brings its own leading space, so {me, cal} gives "把 你 用户<cal>移出群聊". An absent or
  // empty list adds nothing and the line is still returned, unlike in the add notice.
  for (const std::string& m : IdsOrEmpty(kickedMemberUserIds)) {
    text += isViewer(m) ? std::string(" 你") : " " + nameOf(m, Fallback::user);
  }
  return text + "移出群聊";
}

// Quit, dismiss, avatar -------------------------------------------------------

std::vector<QuorvelGroupNotificationContent::Field> QuorvelQuitGroupNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr}, {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelQuitGroupNotificationContent::digest(
    const QuorvelMessage*) const {
  // The brackets matter: without them the ending would be added to the name branch alone and the
  // viewer would read just "你".
  return (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::user)) +
         "退出了群聊";
}

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelDismissGroupNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr}, {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelDismissGroupNotificationContent::digest(
    const QuorvelMessage*) const {
  return (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::user)) +
         "解散了群聊";
}

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelChangeGroupAvatarNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr}, {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelChangeGroupAvatarNotificationContent::digest(
    const QuorvelMessage*) const {
  return (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::user)) +
         "更新了群头像";
}

// Transfer --------------------------------------------------------------------

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelTransferGroupOwnerNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"targetUserId", &targetUserId, nullptr},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelTransferGroupOwnerNotificationContent::digest(
    const QuorvelMessage*) const {
  // The viewer's own transfer is settled first, so below this line the operator is someone else
  // and only the target can be the viewer.
  if (isViewer(operatorUserId)) return "你把群主转让给了" + nameOf(targetUserId, Fallback::id);
  const std::string target = isViewer(targetUserId) ? "你" : nameOf(targetUserId, Fallback::id);
  return nameOf(operatorUserId, Fallback::id) + "把群主转让给了" + target;
}

// Name and alias --------------------------------------------------------------

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelChangeGroupNameNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"groupName", &groupName, nullptr},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelChangeGroupNameNotificationContent::digest(
    const QuorvelMessage*) const {
  return (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::id)) +
         "修改群名称为：" + groupName.value_or("");
}

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelModifyGroupAliasNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"groupAlias", &groupAlias, nullptr},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelModifyGroupAliasNotificationContent::digest(
    const QuorvelMessage*) const {
  return (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::id)) +
         "修改群名片为：" + groupAlias.value_or("");
}

// Rules: mute, join type, private chat ----------------------------------------

std::vector<QuorvelGroupNotificationContent::Field> QuorvelGroupMuteNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"muteState", &muteState, nullptr},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelGroupMuteNotificationContent::digest(
    const QuorvelMessage*) const {
  // An absent optional is unequal to any text, so a missing or unknown muteState reads as switched
  // off.
  return (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::user)) +
         (muteState == "1" ? "开启了全员禁言" : "关闭了全员禁言");
}

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelGroupJoinTypeNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"joinType", &joinType, nullptr},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelGroupJoinTypeNotificationContent::digest(
    const QuorvelMessage*) const {
  // The last case takes whatever the first two did not: "2", any other text and an absent value
  // all read as closed.
  const char* rule = joinType == "0"   ? "开放了加入群组功能"
                     : joinType == "1" ? "仅允许群成员邀请加入群组"
                                       : "关闭了加入群组功能";
  return (isViewer(operatorUserId) ? std::string("你")
                                   : nameOf(operatorUserId, Fallback::manager)) +
         rule;
}

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelGroupPrivateChatNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"privateChatState", &privateChatState, nullptr},
          {"groupId", &groupId, nullptr}};
}

std::optional<std::string> QuorvelGroupPrivateChatNotificationContent::digest(
    const QuorvelMessage*) const {
  return (isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::user)) +
         (privateChatState == "0" ? "开启了成员私聊" : "关闭了成员私聊");
}

// Managers --------------------------------------------------------------------

std::vector<QuorvelGroupNotificationContent::Field>
QuorvelGroupSetManagerNotificationContent::fields() {
  return {{"operatorUserId", &operatorUserId, nullptr},
          {"managerState", &managerState, nullptr},
          {"groupId", &groupId, nullptr},
          {"memberUserIds", nullptr, &memberUserIds}};
}

std::optional<std::string> QuorvelGroupSetManagerNotificationContent::digest(
    const QuorvelMessage*) const {
  const std::string subject =
      isViewer(operatorUserId) ? std::string("你") : nameOf(operatorUserId, Fallback::user);
  std::vector<std::string> names;
  for (const std::string& m : IdsOrEmpty(memberUserIds)) {
    names.push_back(isViewer(m) ? std::string("你") : nameOf(m, Fallback::user));
  }
  if (names.empty()) return std::nullopt;
  // Names are joined by commas here, not by spaces as in the add notice.
  if (managerState == "1") return subject + " 设置 " + Join(names, ",") + " 为管理员";
  return subject + " 取消 " + Join(names, ",") + " 管理员权限";
}
