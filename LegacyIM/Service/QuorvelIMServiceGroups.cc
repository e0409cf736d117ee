// The IM service's groups: the changes the server makes and announces with
// a notice (creation, members, quitting, dismissal, fields, aliases, owner,
// mutes and managers), the local reads of groups and members, the local group
// search, and the favourite and hidden-member-name settings.
#include <string>
#include <utility>
#include <vector>

#include "LegacyIM/Service/IMCreateGroupCallback.h"
#include "LegacyIM/Service/IMGeneralOperationCallback.h"
#include "LegacyIM/Service/QuorvelConversationTarget.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelText.h"
#include "core/proto/src/db/message_db.h"

namespace {

using quorvel_service::Clamp32;

// The stored text of a setting that is on. The readers below compare with it exactly, so an absent
// value, "0" or even "true" reads as off.
constexpr char kGroupsSet[] = "1";
constexpr char kUnset[] = "0";
// Given to the error block when setGroupMemberMute turns a call down by itself, before the core is
// involved.
constexpr int kRefusedArguments = -1;

core::stn::MessageDB& GroupsStore() { return *core::stn::MessageDB::Instance(); }
QuorvelCore& GroupsCore() { return QuorvelCore::current(); }

// An absent notice is an empty content of type 0.
core::stn::TMessageContent NoticeRecord(const QuorvelIMService::NotifyContent& content) {
  // The content is dereferenced only when there is one, so callers may pass a null notice.
  return content ? QuorvelCoreConversions::contentRecord(*content) : core::stn::TMessageContent();
}

// Wraps both blocks in the callback object that the core's group operations take. Each operation
// gets a new one, and nothing here keeps a pointer to it after handing it over.
IMGeneralOperationCallback* GroupsAdapter(QuorvelIMService::SuccessBlock success,
                                          QuorvelIMService::ErrorBlock error) {
  return new IMGeneralOperationCallback(std::move(success), std::move(error));
}

}  // namespace

// The id, name and avatar may be absent and are then sent as empty strings. A caller that passes
// no group id learns the id from the success block. The type is clamped, not cut: 1 << 40 becomes
// 2147483647, whereas its low 32 bits would give 0.
void QuorvelIMService::createGroup(const std::optional<std::string>& groupId,
                                   const std::optional<std::string>& name,
                                   const std::optional<std::string>& avatar, int64_t type,
                                   const std::vector<std::string>& members,
                                   const NotifyLines& notifyLines,
                                   const NotifyContent& notifyContent,
                                   CreateGroupSuccessBlock success, ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  // Creation needs its own callback class because its success block takes the group id, which the
  // plain success block of GroupsAdapter does not.
  auto* adapter = new IMCreateGroupCallback(std::move(success), std::move(error));
  GroupsCore().CreateGroup(groupId.value_or(""), name.value_or(""), avatar.value_or(""),
                           Clamp32(type), members, Clamp32(notifyLines), notice, adapter);
}

// The members come before the group id here, while the core takes the group id first.
// kickoffMembers swaps them in the same way.
void QuorvelIMService::addMembers(const std::vector<std::string>& members,
                                  const std::string& groupId, const NotifyLines& notifyLines,
                                  const NotifyContent& notifyContent, SuccessBlock success,
                                  ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  // Clamp32 brings each line into the 32-bit range and keeps the order: {0, 3, 1 << 33, -(1 <<
  // 40)} is sent as {0, 3, 2147483647, -2147483648}. An empty list stays empty.
  GroupsCore().AddMembers(groupId, members, Clamp32(notifyLines), notice,
                          GroupsAdapter(std::move(success), std::move(error)));
}

void QuorvelIMService::kickoffMembers(const std::vector<std::string>& members,
                                      const std::string& groupId, const NotifyLines& notifyLines,
                                      const NotifyContent& notifyContent, SuccessBlock success,
                                      ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  GroupsCore().KickoffMembers(groupId, members, Clamp32(notifyLines), notice,
                              GroupsAdapter(std::move(success), std::move(error)));
}

void QuorvelIMService::quitGroup(const std::string& groupId, const NotifyLines& notifyLines,
                                 const NotifyContent& notifyContent, SuccessBlock success,
                                 ErrorBlock error) {
  // The notice is turned into a core record before the call, so the core is handed a finished
  // record and not the content object.
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  GroupsCore().QuitGroup(groupId, Clamp32(notifyLines), notice,
                         GroupsAdapter(std::move(success), std::move(error)));
}

void QuorvelIMService::dismissGroup(const std::string& groupId, const NotifyLines& notifyLines,
                                    const NotifyContent& notifyContent, SuccessBlock success,
                                    ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  GroupsCore().DismissGroup(groupId, Clamp32(notifyLines), notice,
                            GroupsAdapter(std::move(success), std::move(error)));
}

// The new value is text for every field type, so a numeric field is also passed as a string, such
// as "1" for type 3. A type of (1 << 32) + 3 is sent as 3, where clamping would have made it
// 2147483647. Going through uint32_t drops the upper half by unsigned arithmetic.
void QuorvelIMService::modifyGroupInfo(const std::string& groupId, int64_t type,
                                       const std::string& newValue, const NotifyLines& notifyLines,
                                       const NotifyContent& notifyContent, SuccessBlock success,
                                       ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  // The field type is the one value passed by its low 32 bits.
  const auto field = static_cast<int32_t>(static_cast<uint32_t>(type));
  GroupsCore().ModifyGroupInfo(groupId, field, newValue, Clamp32(notifyLines), notice,
                               GroupsAdapter(std::move(success), std::move(error)));
}

// The group, member and alias are all strings side by side, so the compiler will not notice if two
// of them are swapped.
void QuorvelIMService::modifyGroupAlias(const std::string& groupId, const std::string& memberUserId,
                                        const std::string& alias, const NotifyLines& notifyLines,
                                        const NotifyContent& notifyContent, SuccessBlock success,
                                        ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  GroupsCore().ModifyGroupAlias(groupId, memberUserId, alias, Clamp32(notifyLines), notice,
                                GroupsAdapter(std::move(success), std::move(error)));
}

void QuorvelIMService::transferGroup(const std::string& groupId, const std::string& newOwner,
                                     const NotifyLines& notifyLines,
                                     const NotifyContent& notifyContent, SuccessBlock success,
                                     ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  // Both ids are strings, and the core expects the group first and the new owner second.
  GroupsCore().TransferGroup(groupId, newOwner, Clamp32(notifyLines), notice,
                             GroupsAdapter(std::move(success), std::move(error)));
}

// Unlike the other changes here, this one checks its arguments before calling the core. A refusal
// runs the error block at once, on the caller's thread, and neither builds a notice nor creates an
// adapter.
void QuorvelIMService::setGroupMemberMute(
    const std::optional<std::string>& groupId,
    const std::optional<std::vector<std::string>>& memberUserIds, bool muted,
    const NotifyLines& notifyLines, const NotifyContent& notifyContent, SuccessBlock success,
    ErrorBlock error) {
  // Each optional is tested before it is dereferenced, so the order of these conditions matters.
  if (!groupId || groupId->empty() || !memberUserIds || memberUserIds->empty()) {
    // The error block may be null, and the refusal is then silent.
    if (error) error(kRefusedArguments);
    return;
  }
  // Ids are trimmed into a new list, and those left empty are dropped; order and duplicates are
  // kept. For example {" u1 ", " ", "\nu2"} becomes {"u1", "u2"}.
  std::vector<std::string> members;
  for (const std::string& id : *memberUserIds) {
    std::string trimmed = QuorvelText::trimWhitespace(id);
    if (!trimmed.empty()) members.push_back(std::move(trimmed));
  }
  // A list of blank ids such as {" ", "\n"} passes the first check and is empty only now. Without
  // this second check the core would be asked to mute nobody.
  if (members.empty()) {
    if (error) error(kRefusedArguments);
    return;
  }
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  // Unmuting uses the same core call with muted set to false.
  GroupsCore().MuteGroupMember(*groupId, members, muted, Clamp32(notifyLines), notice,
                               GroupsAdapter(std::move(success), std::move(error)));
}

// One call serves both directions, chosen by isSet. The flag stands before the members here but
// after them in the core's call. An empty member list is passed on, not refused as it is for
// muting.
void QuorvelIMService::setGroupManager(const std::string& groupId, bool isSet,
                                       const std::vector<std::string>& memberUserIds,
                                       const NotifyLines& notifyLines,
                                       const NotifyContent& notifyContent, SuccessBlock success,
                                       ErrorBlock error) {
  const core::stn::TMessageContent notice = NoticeRecord(notifyContent);
  GroupsCore().SetGroupManager(groupId, memberUserIds, isSet, Clamp32(notifyLines), notice,
                               GroupsAdapter(std::move(success), std::move(error)));
}

std::shared_ptr<QuorvelGroupInfo> QuorvelIMService::getGroupInfo(
    const std::optional<std::string>& groupId, bool refresh) {
  // An absent id gives null without asking the store.
  if (!groupId) return nullptr;
  return QuorvelCoreInfoConversions::groupInfo(GroupsStore().GetGroupInfo(*groupId, refresh));
}

std::vector<std::shared_ptr<QuorvelGroupInfo>> QuorvelIMService::getGroupInfos(
    const std::vector<std::string>& groupIds) {
  std::vector<std::shared_ptr<QuorvelGroupInfo>> infos;
  // This only reserves space; the length of the result is set by the records the store returns.
  // Nothing here lines them up with groupIds, so match results by their own group id.
  infos.reserve(groupIds.size());
  for (const auto& record : GroupsStore().GetGroupInfos(groupIds)) {
    infos.push_back(QuorvelCoreInfoConversions::groupInfo(record));
  }
  return infos;
}

QuorvelIMService::GroupMembers QuorvelIMService::getGroupMembers(const std::string& groupId,
                                                                 bool forceUpdate) {
  GroupMembers members;
  for (const auto& record : GroupsStore().GetGroupMembers(groupId, forceUpdate)) {
    // A record that converts to null is skipped, so callers need not check the entries for null.
    if (auto member = QuorvelCoreInfoConversions::groupMember(record)) {
      members.push_back(std::move(member));
    }
  }
  return members;
}

std::shared_ptr<QuorvelGroupMember> QuorvelIMService::getGroupMember(
    const std::string& groupId, const std::string& memberUserId) {
  const core::stn::TGroupMember record = GroupsStore().GetGroupMember(groupId, memberUserId);
  // The store returns a record by value and cannot answer with null. A record that does not carry
  // the requested user id therefore means that there is no such member.
  if (record.memberUserId != memberUserId) return nullptr;
  auto member = QuorvelCoreInfoConversions::groupMember(record);
  member->groupId = groupId;
  member->memberUserId = memberUserId;
  return member;
}

QuorvelIMService::GroupSearchInfos QuorvelIMService::searchGroups(const std::string& keyword) {
  GroupSearchInfos hits;
  // The store is given the limit, so a broad keyword may not bring back every match. The keyword
  // also goes into each hit, which lets a caller tell which search it belongs to.
  for (const auto& record : GroupsStore().SearchGroups(keyword, kGroupSearchLimit)) {
    hits.push_back(QuorvelCoreInfoConversions::groupSearchInfo(record, keyword));
  }
  return hits;
}

std::vector<std::string> QuorvelIMService::getFavGroups() {
  // Lists the keys that are on in this scope; the keys are group ids. With g1 and g3 at "1" and g2
  // at "0", the result is g1 and g3.
  return getUserSettingKeysSet(kScopeFavouriteGroup);
}

bool QuorvelIMService::isFavGroup(const std::string& groupId) {
  return getUserSetting(kScopeFavouriteGroup, groupId) == kGroupsSet;
}

void QuorvelIMService::setFavGroup(const std::string& groupId, bool fav, SuccessBlock success,
                                   ErrorBlock error) {
  // Removing a favourite writes "0" for the key and does not delete the entry, which is why
  // readers must look at the value and not just at whether the key exists.
  setUserSetting(kScopeFavouriteGroup, groupId, fav ? kGroupsSet : kUnset, std::move(success),
                 std::move(error));
}

bool QuorvelIMService::isHiddenGroupMemberName(const std::string& groupId) {
  return getUserSetting(kScopeHiddenGroupMemberName, groupId) == kGroupsSet;
}

// The flag comes before the group id here, the reverse of setFavGroup.
void QuorvelIMService::setHiddenGroupMemberName(bool hidden, const std::string& groupId,
                                                SuccessBlock success, ErrorBlock error) {
  setUserSetting(kScopeHiddenGroupMemberName, groupId, hidden ? kGroupsSet : kUnset,
                 std::move(success), std::move(error));
}
