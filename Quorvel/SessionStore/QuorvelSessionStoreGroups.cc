// Groups: the user's rights in a group, the group's information, member
// aliases this client set before the IM layer shows them, and every group
// operation with the notification lines and tip the group is told.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "Quorvel/SessionStore/QuorvelMainActorStep.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::foundation::TrimmingWhitespaceAndNewlines;

constexpr int64_t kManager = 1;
constexpr int64_t kOwner = 2;

// The notice message the group receives with an operation: line 0 and the tip.
std::shared_ptr<QuorvelMessageContent> Tip(const std::string& text) {
  auto tip = std::make_shared<QuorvelTipNotificationContent>();
  tip->tip = text;
  return tip;
}

const std::vector<int32_t> kTipLines{0};
const std::vector<int32_t> kNoLines{};

// The group's name worth showing: trimmed, and neither empty nor its id.
std::optional<std::string> MeaningfulName(const std::optional<std::string>& name,
                                          const std::string& id) {
  // A missing, blank or id-like name gives nullopt, so callers leave whatever name they had
  // cached: "  New name " becomes "New name", while "g1" for group g1 is dropped.
  if (!name) return std::nullopt;
  std::string trimmed = TrimmingWhitespaceAndNewlines(*name);
  if (trimmed.empty() || trimmed == id) return std::nullopt;
  return trimmed;
}

}  // namespace

// Two sources can grant ownership: the group info's owner id, then the user's own member record.
// Info that is missing, has no owner or names somebody else doesn't settle the matter, it just
// leads on to the record. Without a login or an IM service the answer is false. Reading the info
// through groupInfo also updates the cached group name.
bool QuorvelSessionStore::isGroupOwner(const std::string& groupId) {
  const std::optional<QuorvelLoginSession>& session = loginSession.get();
  if (!session) return false;
  const std::string userId = session->userId;
  std::shared_ptr<QuorvelGroupInfo> info = groupInfo(groupId);
  if (info && info->ownerUserId && *info->ownerUserId == userId) return true;
  if (QuorvelIMServiceInterface* im = nativeIM_->imService()) {
    if (std::shared_ptr<QuorvelGroupMember> member = im->getGroupMember(groupId, userId)) {
      return member->memberType == kOwner;
    }
  }
  return false;
}

// Owners pass at once; anybody else needs a member record of the manager type. That second step
// reads the whole member list, so the cheaper ownership check comes first.
bool QuorvelSessionStore::canManageGroup(const std::string& groupId) {
  if (!loginSession.get()) return false;
  if (isGroupOwner(groupId)) return true;
  const std::string userId = loginSession.get()->userId;
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // Without an IM service the list is empty and the answer false. Passing the list through the
  // alias step means that this query can also settle pending aliases, although only the member
  // type matters here.
  std::vector<std::shared_ptr<QuorvelGroupMember>> members = applyPendingGroupMemberAliases(
      im ? im->getGroupMembers(groupId, false) : std::vector<std::shared_ptr<QuorvelGroupMember>>{},
      groupId);
  for (const auto& member : members) {
    if (member && member->memberUserId == userId && member->memberType == kManager) return true;
  }
  return false;
}

// Reads the info without the refresh flag and, on the way, stores a meaningful name in the
// bridge's name map. Returns null when there is no IM service, so callers must check the result.
std::shared_ptr<QuorvelGroupInfo> QuorvelSessionStore::groupInfo(const std::string& groupId) {
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return nullptr;
  std::shared_ptr<QuorvelGroupInfo> info = im->getGroupInfo(groupId, false);
  if (info && info->groupId) {
    if (std::optional<std::string> name = MeaningfulName(info->name, *info->groupId)) {
      // The map is taken as a copy and set back whole, so the names of the other groups have to be
      // carried along with the changed one.
      std::map<std::string, std::string> names = nativeIM_->groupNamesById();
      names[*info->groupId] = *name;
      nativeIM_->setGroupNamesById(std::move(names));
    }
  }
  return info;
}

// Same name caching as groupInfo, but read with the refresh flag set. The info itself is dropped
// and nothing is posted, so callers that want the change announced post it themselves afterwards.
void QuorvelSessionStore::refreshGroupInfo(const std::string& groupId) {
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return;
  std::shared_ptr<QuorvelGroupInfo> info = im->getGroupInfo(groupId, true);
  if (info && info->groupId) {
    if (std::optional<std::string> name = MeaningfulName(info->name, *info->groupId)) {
      std::map<std::string, std::string> names = nativeIM_->groupNamesById();
      names[*info->groupId] = *name;
      nativeIM_->setGroupNamesById(std::move(names));
    }
  }
}

// Lays the aliases set here over a member list that may still hold older ones, and forgets those
// the list already shows. The aliases are written into the shared member objects, so other holders
// of the same pointers see them too. With "Al" pending for m1 and an empty alias for m2, members
// "Al " and "Shown" settle m1, clear m2's alias and leave only m2 pending.
std::vector<std::shared_ptr<QuorvelGroupMember>>
QuorvelSessionStore::applyPendingGroupMemberAliases(
    std::vector<std::shared_ptr<QuorvelGroupMember>> members, const std::string& groupId) {
  const auto& pendingByGroup = pendingGroupMemberAliases.get();
  auto found = pendingByGroup.find(groupId);
  if (found == pendingByGroup.end() || found->second.empty()) return members;
  // A working copy: entries are erased during the loop, and the stored map changes once, at the
  // end.
  std::map<std::string, std::string> pending = found->second;
  for (const auto& member : members) {
    // A pending alias whose member isn't in this list is never looked up here, so it stays pending
    // for a later one.
    if (!member || !member->memberUserId) continue;
    auto alias = pending.find(*member->memberUserId);
    if (alias == pending.end()) continue;
    // An unset alias counts as empty, so a pending clear is settled once the member comes back
    // without an alias. Whitespace around the member's alias doesn't count as a difference.
    if (TrimmingWhitespaceAndNewlines(member->alias.value_or("")) == alias->second) {
      pending.erase(alias);  // the IM layer has caught up
    } else {
      // An empty pending alias means that the alias was removed, which members express as nullopt
      // and not as an empty string.
      member->alias = alias->second.empty() ? std::nullopt : std::optional(alias->second);
    }
  }
  // The group's key goes with its last alias, so a group found in the map normally has something
  // to apply.
  if (pending.empty()) {
    pendingGroupMemberAliases.mutate([&](auto& all) { all.erase(groupId); });
  } else {
    pendingGroupMemberAliases.mutate(
        [&](auto& all) { all.insert_or_assign(groupId, std::move(pending)); });
  }
  return members;
}

// Common path of the group operations: starts the call with a success and an error callback, both
// of which end in finishGroupOperation. A null IM service or an empty call ends there as well, as
// a failure with code -1, which lets callers refuse bad arguments by passing no call.
void QuorvelSessionStore::runGroupOperation(GroupCall call, GroupFollowUp followUp,
                                            QuorvelIMCompletion completion) {
  // A weak pointer, so an operation still waiting for its answer doesn't keep the store alive.
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr || !call) {
    finishGroupOperation(weak, -1, true, std::move(followUp), std::move(completion));
    return;
  }
  // Both callbacks hold their own copies of the follow-up and the completion, as either one may be
  // the one that is called.
  call(
      *im,
      [weak, followUp, completion] { finishGroupOperation(weak, 0, false, followUp, completion); },
      [weak, followUp, completion](int32_t code) {
        finishGroupOperation(weak, code, true, followUp, completion);
      });
}

// Puts the ending into a new main actor task, so the completion never runs inside the IM callback
// or inside the call that started the operation. The follow-up comes first, so the completion
// finds the store already updated. It is skipped on failure or when the store is gone; the
// completion, if there is one, runs in those cases too.
void QuorvelSessionStore::finishGroupOperation(std::weak_ptr<QuorvelSessionStore> weak,
                                               int64_t code, bool failed, GroupFollowUp followUp,
                                               QuorvelIMCompletion completion) {
  QuorvelRunInNewMainActorTask([weak, code, failed, followUp, completion] {
    // The locked pointer lives until the end of the if, which keeps the store alive while its
    // follow-up runs.
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock(); store && !failed && followUp) {
      followUp(*store);
    }
    if (completion) completion(code, failed);
  });
}

// The returned list is dropped: the call is made for its refresh flag, so that later reads without
// the flag find new member data.
void QuorvelSessionStore::reloadGroupMembers(const std::string& groupId) {
  if (QuorvelIMServiceInterface* im = nativeIM_->imService()) im->getGroupMembers(groupId, true);
}

void QuorvelSessionStore::setGroupFavorite(const std::string& groupId, bool favorite,
                                           QuorvelIMCompletion completion) {
  runGroupOperation(
      [groupId, favorite](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok, QuorvelIMError err) {
        im.setFavGroup(groupId, favorite, std::move(ok), std::move(err));
      },
      [](QuorvelSessionStore& store) { store.postStateDidChange(); }, std::move(completion));
}

// There is no follow-up, so a success posts no state change and the caller hears of it through the
// completion alone. The IM call takes the flag before the group id, the reverse of this method.
void QuorvelSessionStore::setGroupMemberNamesHidden(const std::string& groupId, bool hidden,
                                                    QuorvelIMCompletion completion) {
  runGroupOperation(
      [groupId, hidden](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok, QuorvelIMError err) {
        im.setHiddenGroupMemberName(hidden, groupId, std::move(ok), std::move(err));
      },
      {}, std::move(completion));
}

// Changes one group setting, chosen by type, without telling the group. The wrapped completion
// gets the final result in every case, so a missing IM service is logged as failure(-1).
void QuorvelSessionStore::modifyGroupInfo(const std::string& groupId, int32_t type,
                                          const std::string& newValue,
                                          QuorvelIMCompletion completion) {
  // The log line comes before the follow-up and is written for failures
  // too, so the whole ending runs in the completion's place (inside the task).
  auto finish = [weak = weak_from_this(), groupId, type, newValue, completion](int64_t code,
                                                                               bool failed) {
    // When the store is gone, the log line, refresh and post are left out, but the caller's
    // completion below still runs.
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
      store->log("Group setting result: groupId=" + groupId + ", type=" + std::to_string(type) +
                 ", value=" + newValue + ", result=" +
                 (failed ? "failure(" + std::to_string(code) + ")" : std::string("success")));
      if (!failed) {
        // Refresh before the post, so whoever reacts to the post finds the new group name in the
        // cache.
        store->refreshGroupInfo(groupId);
        store->postStateDidChange();
      }
    }
    if (completion) completion(code, failed);
  };
  runGroupOperation(
      [groupId, type, newValue](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok,
                                QuorvelIMError err) {
        im.modifyGroupInfo(groupId, type, newValue, kNoLines, nullptr, std::move(ok),
                           std::move(err));
      },
      {}, std::move(finish));
}

// A dismissed group changes the conversation lists, so the follow-up reloads the social state
// instead of one group's data. It doesn't post by itself, because the reload already leads to a
// post.
void QuorvelSessionStore::dismissGroup(const std::string& groupId, QuorvelIMCompletion completion) {
  runGroupOperation(
      [groupId](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok, QuorvelIMError err) {
        im.dismissGroup(groupId, kTipLines, Tip("解散群聊"), std::move(ok), std::move(err));
      },
      [](QuorvelSessionStore& store) { store.reloadSocialState(false, false); },
      std::move(completion));
}

// Ends like dismissGroup, with a social reload, since the group leaves this user's lists in the
// same way.
void QuorvelSessionStore::quitGroup(const std::string& groupId, QuorvelIMCompletion completion) {
  runGroupOperation(
      [groupId](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok, QuorvelIMError err) {
        im.quitGroup(groupId, kTipLines, Tip("退出群聊"), std::move(ok), std::move(err));
      },
      [](QuorvelSessionStore& store) { store.reloadSocialState(false, false); },
      std::move(completion));
}

// One call both appoints and dismisses managers: isSet goes to the IM layer and also picks the
// tip. Only the members are reloaded afterwards, as the manager type that canManageGroup looks for
// is kept in the member records.
void QuorvelSessionStore::setGroupManagers(const std::string& groupId, bool isSet,
                                           const std::vector<std::string>& memberUserIds,
                                           QuorvelIMCompletion completion) {
  runGroupOperation(
      [groupId, isSet, memberUserIds](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok,
                                      QuorvelIMError err) {
        im.setGroupManager(groupId, isSet, memberUserIds, kTipLines,
                           Tip(isSet ? "设置管理员" : "取消管理员"), std::move(ok), std::move(err));
      },
      [groupId](QuorvelSessionStore& store) {
        store.reloadGroupMembers(groupId);
        store.postStateDidChange();
      },
      std::move(completion));
}

// Goes through the bridge and not the IM service, so it can't use runGroupOperation. It repeats
// that method's check for a missing service and ends in finishGroupOperation, which gives callers
// the same -1, task and order of follow-up and completion.
void QuorvelSessionStore::muteGroupMembers(const std::string& groupId,
                                           const std::vector<std::string>& memberUserIds,
                                           bool muted, QuorvelIMCompletion completion) {
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  GroupFollowUp followUp = [groupId](QuorvelSessionStore& store) {
    store.reloadGroupMembers(groupId);
    store.postStateDidChange();
  };
  if (nativeIM_->imService() == nullptr) {
    finishGroupOperation(weak, -1, true, std::move(followUp), std::move(completion));
    return;
  }
  // The bridge trims the ids and refuses a blank group or no member left.
  nativeIM_->setGroupMembersMuted(groupId, memberUserIds, muted,
                                  [weak, followUp, completion](int64_t code, bool failed) {
                                    finishGroupOperation(weak, code, failed, followUp, completion);
                                  });
}

// Members and group info are both read again before the single post, so one change notice covers
// both.
void QuorvelSessionStore::addGroupMembers(const std::string& groupId,
                                          const std::vector<std::string>& memberUserIds,
                                          QuorvelIMCompletion completion) {
  runGroupOperation(
      [groupId, memberUserIds](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok,
                               QuorvelIMError err) {
        im.addMembers(memberUserIds, groupId, kTipLines, Tip("添加群成员"), std::move(ok),
                      std::move(err));
      },
      [groupId](QuorvelSessionStore& store) {
        store.reloadGroupMembers(groupId);
        store.refreshGroupInfo(groupId);
        store.postStateDidChange();
      },
      std::move(completion));
}

// Needs the same two reloads as addGroupMembers, since the member list and the group info may both
// differ once members have left.
void QuorvelSessionStore::removeGroupMembers(const std::string& groupId,
                                             const std::vector<std::string>& memberUserIds,
                                             QuorvelIMCompletion completion) {
  runGroupOperation(
      [groupId, memberUserIds](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok,
                               QuorvelIMError err) {
        im.kickoffMembers(memberUserIds, groupId, kTipLines, Tip("移出群聊"), std::move(ok),
                          std::move(err));
      },
      [groupId](QuorvelSessionStore& store) {
        store.reloadGroupMembers(groupId);
        store.refreshGroupInfo(groupId);
        store.postStateDidChange();
      },
      std::move(completion));
}

// An empty new owner leaves the call unset, which runGroupOperation turns into failure -1 without
// touching the IM layer. Both reloads matter after a success, because isGroupOwner reads the owner
// id from the group info and the owner type from the member record.
void QuorvelSessionStore::transferGroupOwner(const std::string& groupId,
                                             const std::string& newOwnerUserId,
                                             QuorvelIMCompletion completion) {
  GroupCall call;
  if (!newOwnerUserId.empty()) {
    call = [groupId, newOwnerUserId](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok,
                                     QuorvelIMError err) {
      im.transferGroup(groupId, newOwnerUserId, kTipLines, Tip("转移群主"), std::move(ok),
                       std::move(err));
    };
  }
  runGroupOperation(
      std::move(call),
      [groupId](QuorvelSessionStore& store) {
        store.reloadGroupMembers(groupId);
        store.refreshGroupInfo(groupId);
        store.postStateDidChange();
      },
      std::move(completion));
}

void QuorvelSessionStore::setGroupMemberAlias(const std::string& groupId,
                                              const std::string& memberUserId,
                                              const std::string& alias,
                                              QuorvelIMCompletion completion) {
  GroupCall call;
  // Trimming is only for the blank test, so " " or "\n" is refused with -1; ids that pass are sent
  // as they were given.
  if (!TrimmingWhitespaceAndNewlines(groupId).empty() &&
      !TrimmingWhitespaceAndNewlines(memberUserId).empty()) {
    call = [groupId, memberUserId, alias](QuorvelIMServiceInterface& im, QuorvelIMSuccess ok,
                                          QuorvelIMError err) {
      im.modifyGroupAlias(groupId, memberUserId, alias, kNoLines, nullptr, std::move(ok),
                          std::move(err));
    };
  }
  runGroupOperation(
      std::move(call),
      [groupId, memberUserId, alias](QuorvelSessionStore& store) {
        // Recorded only after a success, and before the post, so lists passed through
        // applyPendingGroupMemberAliases show the new alias even if the IM layer still returns the
        // old one. An empty alias is recorded too and stands for a removal.
        store.pendingGroupMemberAliases.mutate(
            [&](auto& all) { all[groupId].insert_or_assign(memberUserId, alias); });
        store.reloadGroupMembers(groupId);
        store.postStateDidChange();
      },
      std::move(completion));
}

// Has an ending of its own because the follow-up needs the new group's id, which is known only
// from the result. Otherwise it keeps the rules of finishGroupOperation: a main actor task, the
// follow-up only on success with a living store, then the completion in any case.
void QuorvelSessionStore::createGroup(
    const std::string& name, const std::vector<std::string>& memberUserIds,
    std::function<void(QuorvelIMResult<std::string>)> completion) {
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  auto finish = [weak, completion](QuorvelIMResult<std::string> result) {
    QuorvelRunInNewMainActorTask([weak, completion, result] {
      // The check of ok() also guards the read of result.value below, which holds the id on
      // success.
      if (std::shared_ptr<QuorvelSessionStore> store = weak.lock(); store && result.ok()) {
        store->reloadSocialState(false, false);
        store->refreshGroupInfo(*result.value);
      }
      if (completion) completion(result);
    });
  };
  if (nativeIM_->imService() == nullptr) {
    finish(QuorvelIMResult<std::string>::failure(-1));
    return;
  }
  // The bridge sends the tip "创建群聊" on line 0 with the creation.
  nativeIM_->createGroup(name, memberUserIds, std::move(finish));
}

// Shows a new group in the lists without waiting for a reload. Items of other types are ignored
// entirely, without a post. The pending entry is keyed by the item's id, such as "1:g9", so
// registering the same group again replaces it.
void QuorvelSessionStore::registerCreatedGroupConversation(const QuorvelConversationItem& item) {
  if (item.conversationType != 1) return;
  const std::string key = item.id();
  pendingCreatedGroupConversations.mutate(
      [&](auto& pending) { pending.insert_or_assign(key, item); });
  // An existing row is replaced where it stands, so the order is kept; a new one goes to the end.
  // Rows g0 and an old g9 become g0 and the new g9, while g0 alone gains g9 after it.
  auto replaceOrAppend = [&](std::vector<QuorvelConversationItem> rows) {
    auto same = std::find_if(rows.begin(), rows.end(),
                             [&](const QuorvelConversationItem& row) { return row.id() == key; });
    if (same == rows.end()) {
      rows.push_back(item);
    } else {
      *same = item;
    }
    return rows;
  };
  conversations.set(replaceOrAppend(conversations.get()));
  groupChats.set(replaceOrAppend(groupChats.get()));
  // Posted once, after the pending map and both lists agree.
  postStateDidChange();
}
