// The social reload: every list the conversation, contact, group, channel
// and settings screens draw, read once from the IM layer, the user's own
// recent changes laid over it, each field written only when it changed.
#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::foundation::TrimmingWhitespaceAndNewlines;

// A title the server has really given: not blank and not just the id.
bool HasRealTitle(const QuorvelConversationItem& item) {
  // Trimming comes first, so a title of " g9 " for target "g9" counts as no title; the id itself
  // is compared as it stands.
  const std::string title = TrimmingWhitespaceAndNewlines(item.title);
  return !title.empty() && title != item.targetId;
}

// Rows by conversation key, the first of a repeated key winning.
std::unordered_map<std::string, const QuorvelConversationItem*> ByKey(
    const std::vector<QuorvelConversationItem>& items) {
  std::unordered_map<std::string, const QuorvelConversationItem*> index;
  index.reserve(items.size());
  // emplace leaves an existing key alone, which is what makes the first row win. The index holds
  // pointers into items, so the vector must outlive it unchanged.
  for (const QuorvelConversationItem& item : items) index.emplace(item.id(), &item);
  return index;
}

// The end of an own avatar change: |completion| runs even when the store is
// gone.
platform::dispatch::MainActorTask AfterOwnAvatarChange(std::weak_ptr<QuorvelSessionStore> weak,
                                                       int64_t code, bool failed,
                                                       QuorvelIMCompletion completion) {
  // The strong pointer holds the store for the whole block; a failed change skips the block, since
  // there is nothing new to read.
  if (std::shared_ptr<QuorvelSessionStore> store = weak.lock(); store && !failed) {
    QuorvelNativeIMBridgeInterface& bridge = store->nativeIM();
    const std::string userId = bridge.currentUserId();
    // The own record is asked for before the reload. Without an IM service or a current user the
    // request is skipped, but the reload still runs.
    if (QuorvelIMServiceInterface* im = bridge.imService(); im != nullptr && !userId.empty()) {
      im->getUserInfo(userId, true);
    }
    store->reloadSocialState(false, false);
  }
  // Called after the reload, so a caller that looks at the store from its completion finds the new
  // state.
  if (completion) completion(code, failed);
  co_return;
}

// Both parameters are taken by value, so the coroutine holds its own copies and does not depend on
// the callback that started it.
platform::dispatch::MainActorTask ReportProgress(QuorvelIMUploadProgress progress,
                                                 double fraction) {
  progress(fraction);
  co_return;
}

}  // namespace

// The weak pointer is locked when the task runs, not when it is made. From then on the local
// strong pointer keeps the store alive until apply returns; if the store is already gone, apply is
// dropped.
QuorvelSessionStore::Task QuorvelSessionStore::runOnStore(
    std::weak_ptr<QuorvelSessionStore> weak, std::function<void(QuorvelSessionStore&)> apply) {
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (!store) co_return;
  apply(*store);
}

QuorvelIMCompletion QuorvelSessionStore::ownDisplayNameChangeCompletion(
    QuorvelIMCompletion completion) {
  // The reload and the completion share one task, reload first. As both go through runOnStore,
  // this completion is not called once the store is gone, unlike that of an avatar change.
  return [weak = weak_from_this(), completion](int64_t code, bool failed) {
    runOnStore(weak, [completion, code, failed](QuorvelSessionStore& store) {
      if (!failed) store.reloadSocialState(false, false);
      if (completion) completion(code, failed);
    });
  };
}

QuorvelIMCompletion QuorvelSessionStore::ownAvatarChangeCompletion(QuorvelIMCompletion completion) {
  return [weak = weak_from_this(), completion](int64_t code, bool failed) {
    // The completion is handed over beside the weak pointer rather than inside a runOnStore
    // closure, so it does not depend on the store still being there.
    AfterOwnAvatarChange(weak, code, failed, completion);
  };
}

QuorvelIMUploadProgress QuorvelSessionStore::ownAvatarUploadProgress(
    QuorvelIMUploadProgress progress) {
  // An empty handler gives an empty result, so no task is started for progress that nobody
  // receives.
  if (!progress) return {};
  return [progress](double fraction) { ReportProgress(progress, fraction); };
}

// The order matters: conversations are titled from the contacts held so far, then contacts are
// read, then the remaining lists. A contact change made here therefore shows in private titles at
// the next reload, where the new contacts version rules out patching.
void QuorvelSessionStore::reloadSocialState(bool refreshFriends, bool refreshChannels) {
  // The lists as read are wanted only to settle pending created groups.
  const bool settling = !pendingCreatedGroupConversations.get().empty();
  std::vector<QuorvelConversationItem> loadedConversations;
  std::vector<QuorvelConversationItem> loadedGroups;
  // Both lists are read before either is applied, so their input versions describe the state
  // before this reload wrote anything.
  ConversationListRead conversationsRead = readConversationList(false);
  ConversationListRead groupsRead = readConversationList(true);
  applyConversationList(std::move(conversationsRead), settling ? &loadedConversations : nullptr);

  // When the contacts are deferred the field keeps its present value, and the rest of the reload
  // goes on without them.
  if (!deferContacts(refreshFriends)) readContacts(refreshFriends);

  // The user's own answers are laid over the requests before the count below, which relies on the
  // statuses in this field.
  friendRequests.set(
      applyPendingFriendRequestStatuses(nativeIM_->loadFriendRequests(refreshFriends)));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // An answered request is no longer waiting, whether or not it was seen:
  // the count never exceeds the received requests still unanswered.
  int64_t open = 0;
  for (const QuorvelFriendRequestItem& request : friendRequests.get()) {
    // The condition adds one for a received request still at status 0. Outgoing requests and
    // answered ones add nothing.
    open += request.direction == 1 && request.status == 0;
  }
  // With 3 unread reported and one request open the count is 1; with 1 reported and none open it
  // is 0.
  friendRequestUnreadCount.set(
      im != nullptr ? std::min<int64_t>(im->getUnreadFriendRequestStatus(), open) : 0);

  applyConversationList(std::move(groupsRead), settling ? &loadedGroups : nullptr);
  // Pruning waits until both lists are built, because their rows still take titles, avatars and
  // whole missing rows from the pending entries.
  if (settling) prunePendingCreatedGroups(loadedConversations, loadedGroups);

  channels.set(nativeIM_->loadChannels(refreshChannels));
  blockedUserIds.set(applyBlockedUserOverrides(nativeIM_->loadBlockedUserIds(false)));
  userSearchPrivacyPolicy.set(im != nullptr ? nativeIM_->userSearchPrivacyPolicy()
                                            : QuorvelSearchPrivacyPolicy::hideAllIdentifiers);
  isGlobalSilent.set(im != nullptr && im->isGlobalSilent());
  const std::optional<QuorvelLoginSession>& session = loginSession.get();
  // Quiet hours are kept per account, so without a session or a shell to ask, the fixed disabled
  // value is used.
  quietHours.set(session && deps_.appShell != nullptr ? deps_.appShell->quietHours(session->userId)
                                                      : QuorvelQuietHours{false, 1320, 480});
  isHiddenNotificationDetail.set(im != nullptr && im->isHiddenNotificationDetail());

  // This comes after the conversations are set, so the peers asked about are those of the rows
  // built above.
  if (refreshFriends) refreshConversationPeersOnlineStatus();
  postStateDidChange();
}

void QuorvelSessionStore::readContacts(bool refresh) {
  // The overrides also sort the list. Removing deleted friends afterwards keeps that order.
  std::vector<QuorvelContactItem> friends = applyContactOverrides(nativeIM_->loadContacts(refresh));
  if (const std::set<std::string>& deleted = deletedFriendUserIds.get(); !deleted.empty()) {
    // A deletion the loaded list agrees with is settled: the same person
    // listed again later is a friend anew (a request accepted since), not
    // the one deleted.
    std::set<std::string> stillListed;
    for (const QuorvelContactItem& c : friends) {
      // With "a" and "b" deleted and only "a" still loaded, stillListed becomes {"a"}: "b" is
      // settled and leaves the field, while "a" stays hidden.
      if (deleted.count(c.userId) != 0) stillListed.insert(c.userId);
    }
    if (stillListed != deleted) deletedFriendUserIds.set(stillListed);
    std::erase_if(friends, [&stillListed](const QuorvelContactItem& c) {
      return stillListed.count(c.userId) != 0;
    });
  }
  contacts.set(std::move(friends));
}

// The app makes the transliteration's rules on a thread of their own from
// its first line on; the first reloads come before they are made, and the
// lists they read do not need them. Only the contacts' index letters do: those
// reloads leave the contacts as they are, and they are read once the rules
// are made, or sooner when the contacts are about to be shown.
bool QuorvelSessionStore::deferContacts(bool refresh) {
  // A wait is already running, so this reload joins it instead of registering another callback.
  // The refresh flags are combined with or: a reload with true followed by one with false still
  // refreshes.
  if (contactsDeferred_) {
    deferredContactsRefresh_ = deferredContactsRefresh_ || refresh;
    return true;
  }
  if (!deps_.whenLatinTransformPrepared) return false;
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  // The callback may come on another thread, so it does no more than start a store task. It holds
  // the store weakly, so a wait that outlasts the store does not keep it alive.
  const bool deferred = deps_.whenLatinTransformPrepared([weak] {
    runOnStore(weak, [](QuorvelSessionStore& store) { store.readDeferredContacts(); });
  });
  // False means that no callback will follow, so the caller reads the contacts now and no deferred
  // state is left behind.
  if (!deferred) return false;
  contactsDeferred_ = true;
  deferredContactsRefresh_ = refresh;
  return true;
}

void QuorvelSessionStore::readDeferredContacts() {
  // Both a screen and the waiting callback may call this. Whichever comes second finds the flag
  // cleared and reads nothing.
  if (!contactsDeferred_) return;
  contactsDeferred_ = false;
  // The exchange clears the refresh request as it is used, so it cannot carry over into a later
  // wait.
  readContacts(std::exchange(deferredContactsRefresh_, false));
  // The reloads that were deferred have already posted their own change, so the late contacts need
  // one more.
  postStateDidChange();
}

std::vector<QuorvelConversationItem> QuorvelSessionStore::conversationRows(
    std::vector<QuorvelConversationItem> loaded) {
  // Pending groups are merged before the titles are made, so the titling pass sees the finished
  // set of rows.
  return titledPrivateConversations(mergePendingCreatedGroups(std::move(loaded)),
                                    nativeIM_->titlesPrivateConversationsByMemberName());
}

std::vector<QuorvelConversationItem> QuorvelSessionStore::groupRows(
    std::vector<QuorvelConversationItem> loaded) {
  return mergePendingCreatedGroups(std::move(loaded));
}

std::vector<uint64_t> QuorvelSessionStore::conversationRowInputVersions(bool groups) const {
  // Group rows are built from the loaded rows and the pending groups alone, so one version
  // describes all their other input.
  if (groups) return {pendingCreatedGroupConversations.version()};
  // These stand for what the conversation rows are made from besides the loaded rows. Anything new
  // that titles depend on must be added here, or a patched list would keep rows built from its old
  // value.
  return {contacts.version(),
          friendAliasOverrides.version(),
          clearedFriendAliasUserIds.version(),
          loginSession.version(),
          pendingCreatedGroupConversations.version(),
          nativeIM_->titlesPrivateConversationsByMemberName() ? 1u : 0u};
}

QuorvelSessionStore::ConversationListRead QuorvelSessionStore::readConversationList(bool groups) {
  const Field<std::vector<QuorvelConversationItem>>& list = groups ? groupChats : conversations;
  const ConversationListBase& base = groups ? groupChatsBase_ : conversationsBase_;
  ConversationListRead read{groups, {}, conversationRowInputVersions(groups)};
  // Pending created groups are merged by key into rows anywhere in the list.
  const bool patchable = base.valid && base.listVersion == list.version() &&
                         base.inputVersions == read.inputVersions &&
                         pendingCreatedGroupConversations.get().empty();
  // Zero stands for having no base, in line with applyConversationList, which marks a base
  // numbered 0 as invalid.
  const uint64_t since = patchable ? base.bridgeListNumber : 0;
  read.changes = groups ? nativeIM_->loadGroupConversationChanges(since)
                        : nativeIM_->loadConversationChanges(since);
  return read;
}

bool QuorvelSessionStore::applyConversationList(ConversationListRead read,
                                                std::vector<QuorvelConversationItem>* loaded) {
  Field<std::vector<QuorvelConversationItem>>& list = read.groups ? groupChats : conversations;
  ConversationListBase& base = read.groups ? groupChatsBase_ : conversationsBase_;
  auto make = [this, groups = read.groups](std::vector<QuorvelConversationItem> rows) {
    return groups ? groupRows(std::move(rows)) : conversationRows(std::move(rows));
  };
  QuorvelConversationListChanges& changes = read.changes;
  const uint64_t before = list.version();
  // What came back decides the path, not what was asked for: a whole list replaces the field even
  // when a patch was possible.
  if (changes.wholeList) {
    // Copied before the move and before the pending groups are merged in. Pruning must see the
    // titles as loaded, or a pending title would pass for a real one and settle itself.
    if (loaded != nullptr) *loaded = *changes.wholeList;
    list.set(make(std::move(*changes.wholeList)));
  } else {
    std::vector<QuorvelConversationItem> rows = make(std::move(changes.changedRows));
    // Comparing first keeps an equal patch from raising the version and waking observers, since
    // mutate would count as a write.
    if (ConversationRowsDiffer(list.get(), changes.changedKeys, rows)) {
      list.mutate([&](std::vector<QuorvelConversationItem>& items) {
        ReplaceConversationRows(items, changes.changedKeys, std::move(rows));
      });
    }
  }
  // The base is recorded after the write, so listVersion is that of the rows just stored. The
  // input versions are those taken at the read, so an input changed since then makes the next read
  // start afresh.
  base.valid = changes.listNumber != 0;
  base.bridgeListNumber = changes.listNumber;
  base.listVersion = list.version();
  base.inputVersions = std::move(read.inputVersions);
  return list.version() != before;
}

std::vector<QuorvelConversationItem> QuorvelSessionStore::mergePendingCreatedGroups(
    std::vector<QuorvelConversationItem> items) {
  const std::map<std::string, QuorvelConversationItem>& pending =
      pendingCreatedGroupConversations.get();
  if (pending.empty()) return items;
  std::unordered_map<std::string, size_t> positions;
  positions.reserve(items.size());
  // For a repeated id the first position is kept, so a pending entry fills in the first such row.
  for (size_t i = 0; i < items.size(); ++i) positions.emplace(items[i].id(), i);
  for (const auto& [key, created] : pending) {
    auto found = positions.find(created.id());
    if (found == positions.end()) {
      items.push_back(created);
      continue;
    }
    QuorvelConversationItem& row = items[found->second];
    // The loaded row wins where it has something to show: with "Hiking" pending, a row titled "g9"
    // for target "g9" shows "Hiking", while one titled "Hiking Club" stays as it is.
    if (!HasRealTitle(row)) row.title = created.title;
    if (!row.avatarURL) row.avatarURL = created.avatarURL;
  }
  return items;
}

std::vector<QuorvelConversationItem> QuorvelSessionStore::applyPrivateConversationTitles(
    std::vector<QuorvelConversationItem> items) {
  // False keeps titles already on the rows from being taken for the bridge's names, so each name
  // the store lacks is asked for.
  return titledPrivateConversations(std::move(items), false);
}

std::vector<QuorvelConversationItem> QuorvelSessionStore::titledPrivateConversations(
    std::vector<QuorvelConversationItem> items, bool bridgeTitled) {
  // One index of the contacts for the whole list, rather than a search of
  // them per row.
  std::unordered_map<std::string_view, const QuorvelContactItem*> friendsById;
  // The index is built at the first private row with a usable id, so a list of groups costs no
  // pass over the contacts. Its keys view the contacts' own ids, so contacts must not change while
  // it is in use.
  bool indexed = false;
  // The rows the store names itself get their titles here; the others wait
  // for the bridge's names, asked for all of them at once.
  std::vector<size_t> bridgeNamed;
  std::vector<std::string> bridgeIds;
  std::unordered_map<std::string, size_t> bridgeIdIndex;
  // Sized like items, so one position serves both; only the rows left to the bridge fill their
  // slot.
  std::vector<std::string> trimmedIds(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    QuorvelConversationItem& item = items[i];
    if (item.conversationType != 0) continue;
    const std::string id = TrimmingWhitespaceAndNewlines(item.targetId);
    if (id.empty()) {
      item.title = displayNameForUser(id);
      continue;
    }
    if (!indexed) {
      const std::vector<QuorvelContactItem>& friends = contacts.get();
      friendsById.reserve(friends.size());
      for (const QuorvelContactItem& c : friends) friendsById.emplace(c.userId, &c);
      indexed = true;
    }
    auto contact = friendsById.find(id);
    if (std::optional<std::string> name =
            storeNameForTrimmedUser(id, contact == friendsById.end() ? nullptr : contact->second)) {
      item.title = std::move(*name);
      continue;
    }
    // A loaded title is accepted only when the id needed no trimming. A row for " padded " was
    // titled under that spelling, so the name is asked for again under "padded".
    if (bridgeTitled && id == item.targetId) {
      item.title = shownBridgeName(item.title, id);
      continue;
    }
    // Two rows for "stranger" add one id to the request but two positions to bridgeNamed, so both
    // get the one answer.
    if (bridgeIdIndex.emplace(id, bridgeIds.size()).second) bridgeIds.push_back(id);
    bridgeNamed.push_back(i);
    trimmedIds[i] = id;
  }
  if (bridgeNamed.empty()) return items;
  const std::vector<std::string> names = nativeIM_->groupMemberDisplayNames(bridgeIds);
  for (size_t i : bridgeNamed) {
    const std::string& id = trimmedIds[i];
    const size_t at = bridgeIdIndex.at(id);
    // Names are matched to ids by position. If fewer names come back than were asked for, the id
    // stands in for the missing one.
    items[i].title = shownBridgeName(at < names.size() ? names[at] : id, id);
  }
  return items;
}

std::vector<QuorvelContactItem> QuorvelSessionStore::applyContactOverrides(
    std::vector<QuorvelContactItem> items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (QuorvelContactItem& item : items) {
    // The override comes before the sort key, so a contact is placed by the name shown: "Zhang"
    // with the alias "Buddy" sorts under B.
    item = applyFriendAliasOverride(std::move(item));
    keys.push_back(QuorvelNameSortKey(item.displayName));
  }
  // Keys made once per name; equal names keep the order they came in.
  std::vector<size_t> order(items.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Positions are sorted rather than contacts, because keys must stay aligned with the original
  // order while the comparison reads them.
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<QuorvelContactItem> sorted;
  sorted.reserve(items.size());
  for (size_t i : order) sorted.push_back(std::move(items[i]));
  return sorted;
}

QuorvelContactItem QuorvelSessionStore::applyFriendAliasOverride(QuorvelContactItem contact) {
  const std::map<std::string, std::string>& aliases = friendAliasOverrides.get();
  // A set alias wins over a cleared one. The section key is worked out again in either case, and
  // also when neither applies, so it follows the final name.
  if (auto alias = aliases.find(contact.userId); alias != aliases.end()) {
    contact.displayName = alias->second;
  } else if (clearedFriendAliasUserIds.get().count(contact.userId) != 0) {
    contact.displayName = nativeIM_->userDisplayName(contact.userId);
  }
  contact.sectionKey = contactSectionKey(contact.displayName);
  return contact;
}

std::string QuorvelSessionStore::contactSectionKey(const std::string& name) {
  const std::string trimmed = TrimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return "#";
  // Read as unsigned because char may be signed: a UTF-8 lead byte would then be negative and pass
  // the ASCII test below.
  const unsigned char first = static_cast<unsigned char>(trimmed[0]);
  if (first < 0x80) {
    // Plain ASCII is its own Latin form.
    const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A')
                                                    : static_cast<char>(first);
    return upper >= 'A' && upper <= 'Z' ? std::string(1, upper) : "#";
  }
  // Only the initial counts, and a transliteration costs microseconds: each
  // initial is worked out once (a main-thread cache, as the store is).
  static std::unordered_map<std::string, std::string> keysByInitial;
  const std::vector<size_t> boundaries = QuorvelGraphemeBoundaries(trimmed);
  // The initial is a whole grapheme, not a byte: for 张三 it ends at byte 3 and is 张. trimmed is not
  // empty here, so a boundary after the first exists.
  const std::string initial = trimmed.substr(0, boundaries[1]);
  if (auto known = keysByInitial.find(initial); known != keysByInitial.end()) return known->second;
  std::string latin = TrimmingWhitespaceAndNewlines(QuorvelLatinCapitals(initial));
  const bool initialDecides = !latin.empty();
  // A character with no Latin form on its own: the whole name decides,
  // and is not remembered.
  if (!initialDecides) latin = TrimmingWhitespaceAndNewlines(QuorvelLatinCapitals(trimmed));
  const std::string key =
      !latin.empty() && latin[0] >= 'A' && latin[0] <= 'Z' ? std::string(1, latin[0]) : "#";
  if (initialDecides) {
    // The whole cache is dropped when it is full, so it holds at most 8192 initials; a dropped one
    // is simply worked out again.
    if (keysByInitial.size() >= 8192) keysByInitial.clear();
    keysByInitial.emplace(initial, key);
  }
  return key;
}

std::vector<QuorvelFriendRequestItem> QuorvelSessionStore::applyPendingFriendRequestStatuses(
    std::vector<QuorvelFriendRequestItem> items) {
  if (pendingFriendRequestStatuses.get().empty()) return items;
  // Changes are made on a copy, so the field is written once at the end, and only if an entry was
  // settled.
  std::map<std::string, int64_t> pending = pendingFriendRequestStatuses.get();
  bool settled = false;
  for (QuorvelFriendRequestItem& item : items) {
    auto entry = pending.find(item.targetUserId);
    if (entry == pending.end()) continue;
    // An answer is kept only while a received request still stands at 0. With 1 pending, a loaded
    // 1 agrees, a loaded 2 overrules it, and an outgoing request is not one the user can answer:
    // all three drop the entry.
    if (entry->second == item.status || item.status != 0 || item.direction != 1) {
      pending.erase(entry);
      settled = true;
      continue;
    }
    item.status = entry->second;
  }
  if (settled) pendingFriendRequestStatuses.set(std::move(pending));
  return items;
}

void QuorvelSessionStore::prunePendingCreatedGroups(
    const std::vector<QuorvelConversationItem>& loadedConversations,
    const std::vector<QuorvelConversationItem>& loadedGroups) {
  const std::map<std::string, QuorvelConversationItem>& pending =
      pendingCreatedGroupConversations.get();
  if (pending.empty()) return;
  const auto conversationsByKey = ByKey(loadedConversations);
  const auto groupsByKey = ByKey(loadedGroups);
  std::vector<std::string> settled;
  for (const auto& [key, item] : pending) {
    auto conversation = conversationsByKey.find(key);
    auto group = groupsByKey.find(key);
    // Both lists must hold the group. Until then the entry is still needed to supply the row in
    // the list that lacks it.
    if (conversation == conversationsByKey.end() || group == groupsByKey.end()) continue;
    // One real title is enough, even if the other list still shows the id.
    if (HasRealTitle(*conversation->second) || HasRealTitle(*group->second)) {
      settled.push_back(key);
    }
  }
  if (settled.empty()) return;
  // Erased after the loop, since erasing from the map while walking it would invalidate the
  // iterator in use.
  pendingCreatedGroupConversations.mutate([&settled](auto& entries) {
    for (const std::string& key : settled) entries.erase(key);
  });
}

std::vector<std::string> QuorvelSessionStore::applyBlockedUserOverrides(
    std::vector<std::string> userIds) {
  const std::map<std::string, bool>& overrides = blockedUserOverrides.get();
  if (overrides.empty()) return userIds;
  const std::unordered_set<std::string> listed(userIds.begin(), userIds.end());
  std::unordered_set<std::string> unblocked;
  std::vector<std::string> blocked;
  std::vector<std::string> settled;
  for (const auto& [userId, isBlocked] : overrides) {
    const bool isListed = listed.count(userId) != 0;
    // The loaded list and the override agree, so the override has done its work: a block already
    // listed, or an unblock already absent.
    if (isListed == isBlocked) {
      settled.push_back(userId);
    } else if (isBlocked) {
      blocked.push_back(userId);
    } else {
      unblocked.insert(userId);
    }
  }
  if (!unblocked.empty()) {
    // Every occurrence goes, so an id the list repeats does not stay blocked through its second
    // copy.
    std::erase_if(userIds,
                  [&unblocked](const std::string& id) { return unblocked.count(id) != 0; });
  }
  // New blocks follow the loaded ids in the order of the map, which is by user id.
  userIds.insert(userIds.end(), blocked.begin(), blocked.end());
  if (!settled.empty()) {
    blockedUserOverrides.mutate([&settled](auto& entries) {
      for (const std::string& userId : settled) entries.erase(userId);
    });
  }
  return userIds;
}
