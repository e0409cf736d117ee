/*
 * Serves the group topics by changing or reading the groups held in the shared DevIm model.
 * Creation builds a new group. The other changes go through Apply, which hands a handler's lambda
 * a copy of the group under the lock, stores the copy if the lambda returns kStatusOk, and then
 * posts the request's notice. Removed members stay in the member list as records with a new
 * version, so that a later member pull can report the removal. A group's updated_at and
 * members_updated_at tell clients which of the two pulls has something new.
 */
#include "tools/dev_im/dev_group_service.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace devserver {
namespace {

using qtest::im::ImAnswer;
using qtest::im::ImRequest;
using qtest::im::kStatusOk;
using qtest::im::PbMessage;

// Copies a repeated string field in message order; duplicates stay in, so callers have to cope
// with the same id twice.
std::vector<std::string> Strings(const PbMessage& message, const char* field) {
  std::vector<std::string> out;
  for (int i = 0; i < message.Count(field); ++i) out.push_back(message.StrAt(field, i));
  return out;
}

// Takes a decimal number only if it fills the text to its end: "12" gives 12, while "12x" stops
// after two of three characters and gives nothing. Empty text and values beyond 64 bits make stoll
// throw, which also ends in nullopt.
std::optional<int64_t> Number(const std::string& text) {
  try {
    size_t used = 0;
    int64_t value = std::stoll(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Adds |user| as a plain member, or brings a removed one back.
void Join(DevGroup& group, const std::string& user, int64_t version) {
  // A current member is left untouched, so naming someone twice, or the creator among the first
  // members, does not reset their role. A returning member starts afresh: the old alias, role and
  // creation version are overwritten.
  DevMember* member = group.Find(user);
  if (member == nullptr) {
    group.members.push_back(DevMember{user, "", kMemberNormal, false, version, version});
  } else if (member->type == kMemberRemoved) {
    *member = DevMember{user, "", kMemberNormal, false, version, version};
  }
}

// The record is marked instead of erased, because OnPullMembers finds removals by their raised
// updated_at. Clearing the mute keeps that flag from outliving the membership.
void Remove(DevMember& member, int64_t version) {
  member.type = kMemberRemoved;
  member.muted = false;
  member.updated_at = version;
}

// Applies field |type| of "GMI"; false for a field or value this server
// does not take.
bool ApplyGroupField(DevGroup& group, int64_t type, const std::string& value) {
  if (type == 0) {
    // The name is the one text field that may not be emptied; an empty avatar or extra clears it.
    if (value.empty()) return false;
    group.name = value;
    return true;
  }
  if (type == 1) {
    group.avatar = value;
    return true;
  }
  if (type == 2) {
    group.extra = value;
    return true;
  }
  // The remaining fields are numeric, so text that is no whole number is refused before anything
  // is written.
  std::optional<int64_t> number = Number(value);
  if (!number) return false;
  // The order of this table is part of the protocol mapping: field type minus 3 is the index. Type
  // 3 sets mute, type 5 lands on index 2, private_chat, and type 8 sets max_member_count. Adding
  // an entry means widening the range check below, which keeps the index inside the array.
  int64_t* fields[] = {&group.mute,       &group.join_type, &group.private_chat,
                       &group.searchable, &group.history,   &group.max_member_count};
  if (type < 3 || type > 8) return false;
  *fields[type - 3] = *number;
  return true;
}

}  // namespace

// The count comes from MemberIds and not from the size of members, since that list also holds the
// records of removed people.
PbMessage GroupRecord(const DevGroup& g) {
  PbMessage info("GroupInfo");
  info.Set("group_id", g.id)
      .Set("name", g.name)
      .Set("avatar", g.avatar)
      .Set("owner_user_id", g.owner)
      .Set("group_type", g.type)
      .Set("member_count", static_cast<int64_t>(g.MemberIds().size()))
      .Set("extra", g.extra)
      .Set("updated_at", g.updated_at)
      .Set("members_updated_at", g.members_updated_at)
      .Set("mute_state", g.mute)
      .Set("join_policy", g.join_type)
      .Set("private_chat_state", g.private_chat)
      .Set("searchable_state", g.searchable)
      .Set("history_message_state", g.history)
      .Set("max_member_count", g.max_member_count);
  return info;
}

// The handlers capture this, so the service has to stay alive, at the same address, for as long as
// the server may call them.
DevGroupService::DevGroupService(DevIm& im) : im_(im) {
  auto& server = im_.server();
  server.Handle("GC", [this](const ImRequest& r) { return OnCreate(r); });
  server.Handle("GAM", [this](const ImRequest& r) { return OnAdd(r); });
  server.Handle("GKM", [this](const ImRequest& r) { return OnKickoff(r); });
  server.Handle("GQ", [this](const ImRequest& r) { return OnQuit(r); });
  server.Handle("GD", [this](const ImRequest& r) { return OnDismiss(r); });
  server.Handle("GMI", [this](const ImRequest& r) { return OnModify(r); });
  server.Handle("GMA", [this](const ImRequest& r) { return OnAlias(r); });
  server.Handle("GTG", [this](const ImRequest& r) { return OnTransfer(r); });
  server.Handle("GSM", [this](const ImRequest& r) { return OnManager(r); });
  server.Handle("GMMT", [this](const ImRequest& r) { return OnMute(r); });
  server.Handle("GPGI", [this](const ImRequest& r) { return OnPullInfo(r); });
  server.Handle("GPGM", [this](const ImRequest& r) { return OnPullMembers(r); });
}

// Builds the group in a local variable and stores it as the last step under the lock. An unknown
// or black-listing member therefore refuses the whole creation, and no partly filled group is left
// behind.
ImAnswer DevGroupService::OnCreate(const ImRequest& request) {
  std::unique_ptr<PbMessage> create = PbMessage::Parse("CreateGroupRequest", request.payload);
  if (!create || request.user.empty()) return Refuse(kStatusBadRequest);
  std::unique_ptr<PbMessage> asked = create->Sub("group");
  std::unique_ptr<PbMessage> info = asked->Sub("group_info");
  std::vector<std::string> keepers;
  std::string id = info->Str("group_id");
  uint8_t status = im_.Update([&](DevImState& state) -> uint8_t {
    // The id is captured by reference, so a generated one also reaches the notice and the answer
    // after the lock is released. Choosing it and testing for a clash happen under the same lock,
    // so two creations cannot both claim one id.
    if (id.empty()) id = state.NewId("group");
    if (state.groups.count(id) != 0) return kStatusNotAllowed;
    const int64_t version = state.NextVersion(im_.Now());
    DevGroup group;
    group.id = id;
    group.name = info->Str("name");
    group.avatar = info->Str("avatar");
    group.type = info->Int("group_type");
    group.owner = request.user;
    group.updated_at = version;
    group.members_updated_at = version;
    // The creator goes in first, as owner. If the request lists them again, Join finds this record
    // and leaves the role alone.
    group.members.push_back(DevMember{request.user, "", kMemberOwner, false, version, version});
    for (int i = 0; i < asked->Count("members"); ++i) {
      const std::string user = asked->MessageAt("members", i)->Str("member_user_id");
      if (user.empty() || state.profiles.count(user) == 0) return kStatusNotFound;
      // Nobody is put into a group by someone they black-listed.
      if (state.Blacklisted(user, request.user)) return kStatusBlacklisted;
      Join(group, user, version);
    }
    // The ids have to be read before the group is moved into the map.
    keepers = group.MemberIds();
    state.groups[id] = std::move(group);
    return kStatusOk;
  });
  if (status != kStatusOk) return Refuse(status);
  im_.PostNotice(request.user, id, *create, keepers, -1);
  return Ok(id);
}

// Shared path of the changes to an existing group. It checks membership before calling |change|,
// so the lambdas may use the result of Find for the requester without a null test. They judge
// finer rights themselves and must set the versions of what they alter. The reference |found| is
// used again after the call, so a change must not erase this group from the state itself.
ImAnswer DevGroupService::Apply(const ImRequest& request, const char* type, const Change& change) {
  std::unique_ptr<PbMessage> parsed = PbMessage::Parse(type, request.payload);
  if (!parsed) return Refuse(kStatusBadRequest);
  const std::string id = parsed->Str("group_id");
  std::vector<std::string> keepers;
  uint8_t status = im_.Update([&](DevImState& state) -> uint8_t {
    auto found = state.groups.find(id);
    // A group the requester is not in is one it may not act on, whether or
    // not it exists.
    if (found == state.groups.end() || !found->second.IsMember(request.user)) {
      return kStatusNotAllowed;
    }
    DevGroup& group = found->second;
    // Recorded before the change, so that people who are removed, or whose group is dismissed,
    // still get the notice.
    keepers = group.MemberIds();
    // The change works on a copy, which makes a request all or nothing for the group: if the third
    // of three added users is refused, the first two are discarded with the copy. Edits made
    // directly to |state| would not be undone this way.
    DevGroup changed = group;
    const int64_t version = state.NextVersion(im_.Now());
    uint8_t result = change(state, changed, version, *parsed);
    if (result != kStatusOk) return result;
    // Adds the newcomers to the earlier members. With A and B before, adding C gives A, B, C, and
    // removing B still gives A, B.
    for (const std::string& user : changed.MemberIds()) {
      if (std::find(keepers.begin(), keepers.end(), user) == keepers.end()) keepers.push_back(user);
    }
    // An empty list means dismissal. Quitting and kicking cannot cause it, because they leave
    // their records in the list.
    if (changed.members.empty()) {
      state.groups.erase(found);
    } else {
      group = std::move(changed);
    }
    return kStatusOk;
  });
  if (status != kStatusOk) return Refuse(status);
  // Runs after Update has returned, when the group is already stored or erased; the recipients
  // come from |keepers|, not from the model.
  im_.PostNotice(request.user, id, *parsed, keepers, -1);
  return Ok();
}

ImAnswer DevGroupService::OnAdd(const ImRequest& request) {
  return Apply(
      request, "AddGroupMemberRequest",
      [&](DevImState& state, DevGroup& group, int64_t version, const PbMessage& asked) -> uint8_t {
        // A join rule other than 0 limits adding to those who manage the group; with 0, the
        // membership check in Apply is enough.
        if (group.join_type != 0 && !group.Manages(request.user)) {
          return kStatusNotAllowed;
        }
        for (int i = 0; i < asked.Count("added_members"); ++i) {
          const std::string user = asked.MessageAt("added_members", i)->Str("member_user_id");
          if (state.profiles.count(user) == 0) return kStatusNotFound;
          if (state.Blacklisted(user, request.user)) return kStatusBlacklisted;
          Join(group, user, version);
        }
        group.members_updated_at = version;
        return kStatusOk;
      });
}

ImAnswer DevGroupService::OnKickoff(const ImRequest& request) {
  return Apply(
      request, "RemoveGroupMemberRequest",
      [&](DevImState&, DevGroup& group, int64_t version, const PbMessage& asked) -> uint8_t {
        // Stays valid through the loop, since Remove edits records in place and does not change
        // the list's size.
        const DevMember* me = group.Find(request.user);
        for (const std::string& user : Strings(asked, "removed_member_ids")) {
          DevMember* member = group.Find(user);
          // Unknown and already removed users are skipped, so repeating a removal succeeds.
          if (member == nullptr || member->type == kMemberRemoved) continue;
          // An owner may remove anyone but an owner, which also rules out removing themselves. A
          // manager may remove normal and silent members, but not another manager. One forbidden
          // name refuses the request, and removals made earlier in the loop vanish with the copy.
          const bool may = me->type == kMemberOwner
                               ? member->type != kMemberOwner
                               : me->type == kMemberManager && (member->type == kMemberNormal ||
                                                                member->type == kMemberSilent);
          if (!may) return kStatusNotAllowed;
          Remove(*member, version);
        }
        group.members_updated_at = version;
        return kStatusOk;
      });
}

ImAnswer DevGroupService::OnQuit(const ImRequest& request) {
  return Apply(request, "QuitGroupRequest",
               [&](DevImState&, DevGroup& group, int64_t version, const PbMessage&) -> uint8_t {
                 DevMember* me = group.Find(request.user);
                 // Letting the owner go would leave group.owner naming someone who is no longer a
                 // member.
                 if (me->type == kMemberOwner) return kStatusNotAllowed;
                 Remove(*me, version);
                 group.members_updated_at = version;
                 return kStatusOk;
               });
}

ImAnswer DevGroupService::OnDismiss(const ImRequest& request) {
  return Apply(request, "DismissGroupRequest",
               [&](DevImState&, DevGroup& group, int64_t, const PbMessage&) {
                 if (group.owner != request.user) return kStatusNotAllowed;
                 // Emptied: Apply drops the group once its notice went out.
                 group.members.clear();
                 return uint8_t{kStatusOk};
               });
}

ImAnswer DevGroupService::OnModify(const ImRequest& request) {
  return Apply(
      request, "ModifyGroupInfoRequest",
      [&](DevImState&, DevGroup& group, int64_t version, const PbMessage& asked) -> uint8_t {
        if (!group.Manages(request.user)) return kStatusNotAllowed;
        if (!ApplyGroupField(group, asked.Int("field_type"), asked.Str("field_value"))) {
          return kStatusBadRequest;
        }
        // Fields of the group itself move updated_at alone; the member list has not changed, so
        // members_updated_at stays.
        group.updated_at = version;
        return kStatusOk;
      });
}

ImAnswer DevGroupService::OnAlias(const ImRequest& request) {
  return Apply(
      request, "ModifyGroupMemberAliasRequest",
      [&](DevImState&, DevGroup& group, int64_t version, const PbMessage& asked) -> uint8_t {
        const std::string user = asked.Str("member_user_id");
        // Changing one's own alias needs no rank.
        if (user != request.user && !group.Manages(request.user)) {
          return kStatusNotAllowed;
        }
        DevMember* member = group.Find(user);
        if (member == nullptr || member->type == kMemberRemoved) return kStatusNotFound;
        member->alias = asked.Str("alias");
        member->updated_at = version;
        group.members_updated_at = version;
        return kStatusOk;
      });
}

ImAnswer DevGroupService::OnTransfer(const ImRequest& request) {
  return Apply(
      request, "TransferGroupRequest",
      [&](DevImState&, DevGroup& group, int64_t version, const PbMessage& asked) -> uint8_t {
        if (group.owner != request.user) return kStatusNotAllowed;
        DevMember* next = group.Find(asked.Str("new_owner_user_id"));
        if (next == nullptr || next->type == kMemberRemoved) return kStatusNotFound;
        // Handing the group to oneself succeeds without touching any version, though Apply still
        // posts the notice the request carries.
        if (next->user_id == request.user) return kStatusOk;
        DevMember* me = group.Find(request.user);
        // Plain normal fits here without looking at the mute flag: OnMute refuses to touch an
        // owner, and a transfer clears the flag of the incoming one.
        me->type = kMemberNormal;
        me->updated_at = version;
        next->type = kMemberOwner;
        next->muted = false;
        next->updated_at = version;
        // The owner is recorded twice, here and as the member's type. Both must change together,
        // because OnDismiss and OnManager compare group.owner while OnKickoff and OnQuit look at
        // the type.
        group.owner = next->user_id;
        group.updated_at = version;
        group.members_updated_at = version;
        return kStatusOk;
      });
}

ImAnswer DevGroupService::OnManager(const ImRequest& request) {
  return Apply(
      request, "SetGroupManagerRequest",
      [&](DevImState&, DevGroup& group, int64_t version, const PbMessage& asked) -> uint8_t {
        if (group.owner != request.user) return kStatusNotAllowed;
        const bool making = asked.Int("operation_type") == 1;
        for (const std::string& user : Strings(asked, "user_ids")) {
          DevMember* member = group.Find(user);
          if (member == nullptr || member->type == kMemberRemoved) return kStatusNotFound;
          if (member->type == kMemberOwner) return kStatusNotAllowed;
          // The mute flag survives a spell as manager. A muted member made manager has type
          // manager with muted still set, and turns silent again, not normal, when the role is
          // taken away. Any operation type other than 1 takes it away.
          member->type = making ? kMemberManager : (member->muted ? kMemberSilent : kMemberNormal);
          member->updated_at = version;
        }
        group.members_updated_at = version;
        return kStatusOk;
      });
}

ImAnswer DevGroupService::OnMute(const ImRequest& request) {
  return Apply(
      request, "SetGroupMemberMuteRequest",
      [&](DevImState&, DevGroup& group, int64_t version, const PbMessage& asked) -> uint8_t {
        if (!group.Manages(request.user)) return kStatusNotAllowed;
        const bool owner = group.owner == request.user;
        const bool muted = asked.Int("muted") != 0;
        for (const std::string& user : Strings(asked, "member_user_ids")) {
          DevMember* member = group.Find(user);
          if (member == nullptr || member->type == kMemberRemoved) return kStatusNotFound;
          if (member->type == kMemberOwner || (!owner && member->type == kMemberManager)) {
            return kStatusNotAllowed;
          }
          member->muted = muted;
          // A manager muted by the owner keeps the manager type and gets just the flag;
          // overwriting the type would strip the role. For other members the type and the flag
          // move together.
          if (member->type != kMemberManager) {
            member->type = muted ? kMemberSilent : kMemberNormal;
          }
          member->updated_at = version;
        }
        group.members_updated_at = version;
        return kStatusOk;
      });
}

ImAnswer DevGroupService::OnPullInfo(const ImRequest& request) {
  std::unique_ptr<PbMessage> pull = PbMessage::Parse("PullUserRequest", request.payload);
  if (!pull) return Refuse(kStatusBadRequest);
  PbMessage result("PullGroupInfoResult");
  im_.Update([&](DevImState& state) {
    for (int i = 0; i < pull->Count("requests"); ++i) {
      // The entries reuse the user pull's message, so the field called user_id holds a group id
      // here. Ids without a group are left out of the result, and the pull still succeeds.
      auto found = state.groups.find(pull->MessageAt("requests", i)->Str("user_id"));
      if (found != state.groups.end()) result.Add("groups", GroupRecord(found->second));
    }
  });
  return Ok(result.Bytes());
}

ImAnswer DevGroupService::OnPullMembers(const ImRequest& request) {
  std::unique_ptr<PbMessage> pull = PbMessage::Parse("PullGroupMemberRequest", request.payload);
  if (!pull) return Refuse(kStatusBadRequest);
  const int64_t known = pull->Int("known_version");
  PbMessage result("PullGroupMemberResult");
  bool allowed = im_.Update([&](DevImState& state) {
    auto found = state.groups.find(pull->Str("group_id"));
    // Find also returns removed members' records, which is what lets someone who was kicked out
    // learn of it. After a dismissal the group is gone and the pull is refused.
    if (found == state.groups.end() || found->second.Find(request.user) == nullptr) return false;
    for (const DevMember& m : found->second.members) {
      // The comparison is strict about what is newer: with known version 120, records at 100 and
      // 120 are skipped and one at 130 is sent. A known version of 0 brings the full list, removed
      // records included.
      if (m.updated_at <= known) continue;
      PbMessage member("GroupMember");
      member.Set("member_user_id", m.user_id)
          .Set("alias", m.alias)
          .Set("member_type", m.type)
          .Set("updated_at", m.updated_at)
          .Set("created_at", m.created_at)
          .Set("muted", int64_t{m.muted});
      result.Add("members", member);
    }
    return true;
  });
  return allowed ? Ok(result.Bytes()) : Refuse(kStatusNotAllowed);
}

}  // namespace devserver
