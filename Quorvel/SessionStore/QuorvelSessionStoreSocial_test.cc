/*
 * Drives the social reload of a session store against a scripted bridge and IM service, then
 * checks the fields it leaves, the calls it made and the changes it posted. Each test fills the
 * bridge with lists, sets the store's own pending changes where it needs them, and reloads, often
 * several times, because an override is meant to last until the loaded data agrees with it. Work
 * the store hands to a task takes effect when run() is called, so checks placed before and after
 * that call tell immediate effects from queued ones. The default ICU locale is state shared by the
 * whole process, so it is pinned and restored around each test.
 */
#include <unicode/locid.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/session_store/session_store_harness.h"

namespace {

using platform::observation::RecordingObservationRegistrar;
using SocialTestKind = RecordingObservationRegistrar::Kind;

// Names sort by a locale's rules; the tests pin one.
class ScopedICULocale {
 public:
  // The current default is saved in the initializer, before the body replaces it.
  explicit ScopedICULocale(const char* name) : saved_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  ~ScopedICULocale() {
    // A fresh status is used because ICU calls do nothing when handed one that already holds a
    // failure.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }

 private:
  icu::Locale saved_;
};

class SocialReloadTest : public SessionStoreHarness {
 protected:
  std::vector<std::string> contactNames() {
    std::vector<std::string> names;
    for (const QuorvelContactItem& c : store().contacts.get()) names.push_back(c.displayName);
    return names;
  }
  std::vector<std::string> titles(const std::vector<QuorvelConversationItem>& items) {
    std::vector<std::string> out;
    for (const QuorvelConversationItem& c : items) out.push_back(c.title);
    return out;
  }
  // As a member it takes effect before a test body runs and restores the former locale when the
  // fixture is destroyed.
  ScopedICULocale locale_{"en_US"};
};

TEST_F(SocialReloadTest, ReadsEveryListOnceAndPostsOnce) {
  QuorvelSessionStore& s = store();
  // The private row is titled with its own id and the contact has another name, so the titles show
  // which contacts a reload used.
  bridge().conversations = {Conversation(0, "peer", "peer"), Conversation(1, "g1", "Team")};
  bridge().contacts = {Contact("peer", "Peer Name")};
  bridge().friendRequests = {QuorvelFriendRequestItem{1, "asker", "hi", 0, 0, 5, "Asker"}};
  bridge().channels = {QuorvelChannelItem{}};
  bridge().blockedUserIds = {"troll"};
  bridge().privacyPolicy = QuorvelSearchPrivacyPolicy::hideMobile;
  // Set above the single open request on purpose, so the expected count of 1 proves the cap.
  deps_.im.unreadFriendRequestStatus = 3;
  deps_.im.globalSilent = true;
  deps_.im.hiddenNotificationDetail = true;
  deps_.appShell.quietHoursByAccount["me"] = QuorvelQuietHours{true, 60, 120};
  // The session's user id must match the account the quiet hours are stored under, or the default
  // hours would be read.
  s.loginSession.set(QuorvelLoginSession{"me", "tok", false, "h", 1, std::nullopt});

  s.reloadSocialState(true, false);
  for (const char* read :
       {"loadConversations", "loadGroupConversations", "loadContacts", "loadFriendRequests",
        "loadChannels", "loadBlockedUserIds", "userSearchPrivacyPolicy"}) {
    // Exactly one call each, even though the conversation and group lists are read and applied in
    // separate steps.
    EXPECT_EQ(bridge().log.count(read), 1u) << read;
  }
  EXPECT_TRUE(bridge().log.last("loadContacts")->arg<bool>(0));
  EXPECT_TRUE(bridge().log.last("loadFriendRequests")->arg<bool>(0));
  EXPECT_FALSE(bridge().log.last("loadChannels")->arg<bool>(0));
  EXPECT_FALSE(bridge().log.last("loadBlockedUserIds")->arg<bool>(0));
  EXPECT_EQ(stateChanges(), 1u);

  // The private title comes from the contacts held when the reload began:
  // those of this reload are not in yet.
  EXPECT_EQ(titles(s.conversations.get()), (std::vector<std::string>{"peer", "Team"}));
  EXPECT_EQ(titles(s.groupChats.get()), (std::vector<std::string>{"Team"}));
  EXPECT_EQ(s.contacts.get().at(0).sectionKey, "P");
  EXPECT_EQ(s.friendRequests.get().size(), 1u);
  EXPECT_EQ(s.friendRequestUnreadCount.get(), 1)
      << "no more than the received requests still unanswered";
  EXPECT_EQ(s.blockedUserIds.get(), (std::vector<std::string>{"troll"}));
  EXPECT_EQ(s.userSearchPrivacyPolicy.get(), QuorvelSearchPrivacyPolicy::hideMobile);
  EXPECT_TRUE(s.isGlobalSilent.get());
  EXPECT_TRUE(s.isHiddenNotificationDetail.get());
  EXPECT_EQ(s.quietHours.get(), (QuorvelQuietHours{true, 60, 120}));

  // A second reload of the same data wakes no observer of the lists.
  deps_.registrar.clear();
  // The contacts changed during the first reload, so their version differs now and the private row
  // is titled again with "Peer Name". This is why the registrar is cleared again and the unchanged
  // case is the third reload.
  s.reloadSocialState(false, false);
  EXPECT_EQ(titles(s.conversations.get()), (std::vector<std::string>{"Peer Name", "Team"}));
  deps_.registrar.clear();
  s.reloadSocialState(false, false);
  EXPECT_TRUE(deps_.registrar.changedFields().empty())
      << "changed: " << ::testing::PrintToString(deps_.registrar.changedFields());
  // A state change is posted by each reload, even by the third, which changed no field.
  EXPECT_EQ(stateChanges(), 3u);

  // Logged out, the stored hours of the account are not shown.
  s.loginSession.set(std::nullopt);
  s.reloadSocialState(false, false);
  // The hours stored for "me" are still in the shell; without a session there is no account to
  // look them up by.
  EXPECT_EQ(s.quietHours.get(), (QuorvelQuietHours{false, 1320, 480}));
}

// Private titles: the names the store knows itself come first; the rest are
// the bridge's, asked once per user for the whole list, or taken as loaded
// when the bridge titles its rows with that very name.
TEST_F(SocialReloadTest, PrivateTitlesTakeTheStoresNamesAndAskTheBridgeOncePerUser) {
  const std::string longId = "u0123456789abcdefghijklmn";  // 26 characters, no name
  // The shown form keeps the first eight characters and the last six around an ellipsis.
  const std::string shortened = "u0123456…ijklmn";
  struct Case {
    const char* name;
    bool bridgeTitled;
    std::vector<std::string> titles;
    std::vector<std::string> asked;
  };
  // The cases differ in whether a loaded title may stand for the bridge's name. With it,
  // "stranger" keeps "Loaded S" and is not asked for, while " padded " still is, because its id
  // changes when trimmed.
  const Case cases[] = {
      {"the bridge's names asked for",
       false,
       {"My Alias", "Friend Name", "Asked S", "Asked S", "Asked P", shortened},
       {"stranger", "padded", longId}},
      {"the loaded titles are the bridge's names",
       true,
       {"My Alias", "Friend Name", "Loaded S", "Loaded S", "Asked P", shortened},
       {"padded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuorvelSessionStore& s = store();
    // Both cases use the same store. The flag is one of the row inputs, so switching it makes the
    // second case build all its rows anew.
    bridge().titlesByMemberName = c.bridgeTitled;
    bridge().displayNames = {{"stranger", "Asked S"}, {"padded", "Asked P"}};
    bridge().conversations = {
        Conversation(0, "aliased", "Loaded A"),  Conversation(0, "friend", "Loaded F"),
        Conversation(0, "stranger", "Loaded S"), Conversation(0, "stranger", "Loaded S"),
        Conversation(0, " padded ", "Loaded P"), Conversation(0, longId, longId)};
    bridge().contacts = {Contact("friend", "Friend Name")};
    // Set directly because a reload titles the conversations before it reads the contacts;
    // otherwise "friend" would not be known in time.
    s.contacts.set(bridge().contacts);
    s.friendAliasOverrides.set({{"aliased", "My Alias"}});
    // Cleared so that only what this case's reload asks for is compared.
    bridge().log.clear();

    s.reloadSocialState(false, false);
    EXPECT_EQ(titles(s.conversations.get()), c.titles);
    std::vector<std::string> asked;
    for (const auto& call : bridge().log.calls()) {
      if (call.name == "groupMemberDisplayName") asked.push_back(call.arg<std::string>(0));
    }
    // The order is checked too: ids are asked for in the order they first appear, and "stranger"
    // once for its two rows.
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(SocialReloadTest, WithoutIMServiceOnlyPendingGroupsRemain) {
  QuorvelSessionStore& s = store();
  bridge().im = nullptr;
  // The opposite of the expected value, so the check below fails if the bridge's policy is used
  // without an IM service.
  bridge().privacyPolicy = QuorvelSearchPrivacyPolicy::allowAllIdentifiers;
  // Starts as true, so the reload has to write false rather than leave the field untouched.
  s.isGlobalSilent.set(true);
  // The map key has the form of a conversation id, type and target joined by a colon; pruning
  // looks the loaded rows up by this key.
  s.pendingCreatedGroupConversations.set({{"1:new", Conversation(1, "new", "New Group")}});
  s.reloadSocialState(false, false);
  EXPECT_EQ(titles(s.conversations.get()), (std::vector<std::string>{"New Group"}));
  EXPECT_EQ(titles(s.groupChats.get()), (std::vector<std::string>{"New Group"}));
  // Without a service the strictest policy applies, hiding all identifiers.
  EXPECT_EQ(s.userSearchPrivacyPolicy.get(), QuorvelSearchPrivacyPolicy::hideAllIdentifiers);
  EXPECT_FALSE(s.isGlobalSilent.get());
  EXPECT_EQ(s.friendRequestUnreadCount.get(), 0);
}

TEST_F(SocialReloadTest, PendingCreatedGroupStaysUntilTheServerNamesIt) {
  QuorvelSessionStore& s = store();
  QuorvelConversationItem created = Conversation(1, "g9", "Hiking");
  created.avatarURL = "https://img.test/g9.png";
  s.pendingCreatedGroupConversations.set({{"1:g9", created}});
  QuorvelConversationItem pinned = Conversation(0, "p", "P");
  // A pinned row shows that a pending group is appended to the end without any sorting by pin.
  pinned.isTop = true;

  // Not listed yet: placed after the loaded rows.
  bridge().conversations = {pinned, Conversation(1, "g1", "Old")};
  s.reloadSocialState(false, false);
  ASSERT_FALSE(s.conversations.get().empty());
  // The entire item is compared, since a group that is not listed yet is shown exactly as it was
  // created.
  EXPECT_EQ(s.conversations.get().back(), created);
  ASSERT_FALSE(s.groupChats.get().empty());
  EXPECT_EQ(s.groupChats.get().back(), created);

  // Listed with its id as title: the row keeps its place and shows the
  // pending title and avatar; the entry stays.
  bridge().conversations = {Conversation(1, "g9", " g9 "), pinned};
  s.reloadSocialState(false, false);
  ASSERT_EQ(s.conversations.get().size(), 2u);
  EXPECT_EQ(s.conversations.get()[0].title, "Hiking");
  EXPECT_EQ(s.conversations.get()[0].avatarURL, created.avatarURL);
  // The merged row now reads "Hiking", yet the entry must stay, because settling goes by the
  // titles as loaded and not by those shown.
  EXPECT_EQ(s.pendingCreatedGroupConversations.get().size(), 1u);

  // A real title settles it, and the server's title shows.
  bridge().conversations = {Conversation(1, "g9", "Hiking Club"), pinned};
  s.reloadSocialState(false, false);
  // Both loaded lists hold the group by now and its title differs from the id, so the entry is
  // removed.
  EXPECT_TRUE(s.pendingCreatedGroupConversations.get().empty());
  EXPECT_EQ(s.conversations.get().at(0).title, "Hiking Club");
}

TEST_F(SocialReloadTest, SectionKeysByLatinInitial) {
  // The names cover each path: plain ASCII in both cases, digits, blank names, leading spaces,
  // accents, and scripts that need transliteration. 张伟 shares its initial with 张三, so it is
  // answered from the remembered key.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"张三", "Z"}, {"Émile", "E"}, {"3abc", "#"}, {"", "#"},      {" \n ", "#"}, {"  bob", "B"},
      {"zed", "Z"},  {"张伟", "Z"},  {"ölaf", "O"}, {"Ωmega", "O"}, {"😀 x", "#"},  {"李", "L"},
  };
  for (const auto& [name, key] : cases) {
    // The function is static, so no store is needed, and what it remembers lasts across calls.
    EXPECT_EQ(QuorvelSessionStore::contactSectionKey(name), key) << name;
  }
}

// While the transliteration the contacts are filed by is still being made,
// the reloads read every list but the contacts, and the contacts follow on
// the main queue once it is made, with a friend refresh one of those reloads
// asked for. A screen about to show them reads them at once instead.
TEST_F(SocialReloadTest, ContactsWaitingForTheTransliterationFollowOnceItIsMade) {
  bool preparing = true;
  std::vector<std::function<void()>> waiting;
  QuorvelSessionStoreDependencies d = deps_.dependencies();
  // Stands in for the app's hook: while preparing it keeps the callback and returns true,
  // afterwards it returns false and keeps nothing.
  d.whenLatinTransformPrepared = [&](std::function<void()> prepared) {
    if (preparing) waiting.push_back(std::move(prepared));
    return preparing;
  };
  // A separate store is made because the hook has to be among its dependencies from the start; it
  // reads from the same bridge as the fixture's.
  std::shared_ptr<QuorvelSessionStore> early = QuorvelSessionStore::create(std::move(d));
  run();
  bridge().conversations = {Conversation(0, "peer", "peer")};
  bridge().contacts = {Contact("peer", "张三"), Contact("amy", "amy")};
  bridge().log.clear();
  posts_.clear();

  // The first reload asks for a friend refresh and the second does not. The single later read must
  // still carry the first one's request.
  early->reloadSocialState(true, false);
  early->reloadSocialState(false, false);
  EXPECT_EQ(bridge().log.count("loadConversations"), 2u);
  EXPECT_EQ(bridge().log.count("loadFriendRequests"), 2u);
  EXPECT_EQ(bridge().log.count("loadContacts"), 0u);
  EXPECT_TRUE(early->contacts.get().empty());
  // Conversations do not wait for the contacts, so their row is there while the contact list is
  // still empty.
  EXPECT_EQ(early->conversations.get().size(), 1u);
  ASSERT_EQ(waiting.size(), 1u) << "one later read for every reload meanwhile";

  // Told on the preparing thread; read on the main queue.
  preparing = false;
  // Joining the thread proves the callback has finished, so the zero count after it means the read
  // was queued and not merely late.
  std::thread(waiting.front()).join();
  EXPECT_EQ(bridge().log.count("loadContacts"), 0u);
  const size_t before = stateChanges();
  run();
  ASSERT_EQ(bridge().log.count("loadContacts"), 1u);
  EXPECT_TRUE(bridge().log.last("loadContacts")->arg<bool>(0));
  // The late read posts one change of its own, on top of those the two reloads posted.
  EXPECT_EQ(stateChanges(), before + 1);
  std::vector<std::string> keys;
  for (const QuorvelContactItem& c : early->contacts.get()) keys.push_back(c.sectionKey);
  // The loaded order was 张三 then amy, so A before Z shows that the contacts were sorted as well as
  // filed.
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "Z"}));
  early->readDeferredContacts();
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u) << "nothing left to read";

  // Asked for sooner, the contacts are read at once, and only then.
  preparing = true;
  waiting.clear();
  early->resetSession();
  // The session was reset and the hook is preparing again, so this reload starts a new wait with
  // no refresh asked for.
  early->reloadSocialState(false, false);
  ASSERT_EQ(waiting.size(), 1u);
  early->readDeferredContacts();
  EXPECT_EQ(bridge().log.count("loadContacts"), 2u);
  // The refresh request of the first wait was used up by its read and does not leak into this one.
  EXPECT_FALSE(bridge().log.last("loadContacts")->arg<bool>(0));
  EXPECT_EQ(early->contacts.get().size(), 2u);
  // The callback of the second wait comes after the screen has already read the contacts, so it
  // finds nothing deferred and the count stays at 2.
  std::thread(waiting.front()).join();
  run();
  EXPECT_EQ(bridge().log.count("loadContacts"), 2u);
}

TEST_F(SocialReloadTest, ContactsSortStablyIgnoringCaseWithNumbersByValue) {
  QuorvelSessionStore& s = store();
  // Loaded out of order on purpose. "a1" comes before "A1" and must stay there, as the two differ
  // only in case; "item2" must pass "item10", which comparing by characters would not do.
  bridge().contacts = {Contact("u1", "item10"), Contact("u2", "b"),     Contact("u3", "a1"),
                       Contact("u4", "A1"),     Contact("u5", "item2"), Contact("gone", "aaa"),
                       Contact("u6", "Zhang"),  Contact("u7", "zed")};
  // The name the bridge has for u7. With its alias cleared, the contact is shown and sorted by
  // this name instead of "zed".
  bridge().displayNames = {{"u7", "Alias Gone"}};
  s.friendAliasOverrides.set({{"u6", "Buddy"}});
  s.clearedFriendAliasUserIds.set({"u7"});
  // "aaa" would sort first, so its absence from the front of the result shows that the deletion
  // was applied.
  s.deletedFriendUserIds.set({"gone"});
  // A process without a locale sorts the same: no capital-first order.
  for (const char* name : {"en_US", "zh_CN", "en_US_POSIX"}) {
    ScopedICULocale locale(name);
    s.reloadSocialState(false, false);
    EXPECT_EQ(contactNames(),
              (std::vector<std::string>{"a1", "A1", "Alias Gone", "b", "Buddy", "item2", "item10"}))
        << name;
    // Position 4 is u6, loaded as "Zhang": its key has to come from "Buddy", not from the loaded
    // name.
    EXPECT_EQ(s.contacts.get().at(4).sectionKey, "B") << "the key follows the alias";
    EXPECT_EQ(s.contacts.get().at(4).userId, "u6");
  }
}

TEST_F(SocialReloadTest, PendingFriendRequestAnswersHoldUntilTheServerAgrees) {
  QuorvelSessionStore& s = store();
  auto request = [](int64_t direction, const std::string& user, int64_t status) {
    QuorvelFriendRequestItem item;
    item.direction = direction;
    item.targetUserId = user;
    item.status = status;
    return item;
  };
  // Each id names its case; "absent" has an answer pending but no request in the list.
  s.pendingFriendRequestStatuses.set(
      {{"waiting", 1}, {"agreed", 1}, {"other", 1}, {"outgoing", 2}, {"absent", 1}});
  std::vector<QuorvelFriendRequestItem> out =
      s.applyPendingFriendRequestStatuses({request(1, "waiting", 0), request(1, "agreed", 1),
                                           request(1, "other", 2), request(0, "outgoing", 0)});
  EXPECT_EQ(out[0].status, 1) << "an incoming request still at 0 shows the answer";
  EXPECT_EQ(out[1].status, 1);
  EXPECT_EQ(out[2].status, 2) << "the server's non-zero status wins";
  // An outgoing request keeps its own status: the pending 2 is not applied to it.
  EXPECT_EQ(out[3].status, 0);
  // "waiting" is still unanswered on the server and "absent" had no row to judge it by, so both
  // stay. The other three were settled.
  EXPECT_EQ(s.pendingFriendRequestStatuses.get(),
            (std::map<std::string, int64_t>{{"waiting", 1}, {"absent", 1}}));

  deps_.registrar.clear();
  // The answer is still needed here, so this pass changes the returned item but must leave the
  // field alone.
  s.applyPendingFriendRequestStatuses({request(1, "waiting", 0)});
  EXPECT_EQ(deps_.registrar.count(SocialTestKind::kWillSet, "pendingFriendRequestStatuses"), 0u)
      << "nothing settled, nothing written";
}

TEST_F(SocialReloadTest, AFriendDeletedAndAddedAgainIsListedOnceTheDeletionWasSeen) {
  QuorvelSessionStore& s = store();
  s.deletedFriendUserIds.set({"a"});
  // The deletion still on its way: the loaded list holds the friend.
  bridge().contacts = {Contact("a", "Alice"), Contact("b", "Bob")};
  s.reloadSocialState(false, false);
  // Just Bob is left: Alice is loaded but still held back by the deletion.
  EXPECT_EQ(s.contacts.get().size(), 1u);
  EXPECT_EQ(s.deletedFriendUserIds.get(), std::set<std::string>{"a"});
  // Done: the list no longer holds her, and the override has served.
  bridge().contacts = {Contact("b", "Bob")};
  s.reloadSocialState(false, false);
  // The entry has to go at this point. If it stayed, the next reload would hide Alice again
  // although she is a friend once more.
  EXPECT_TRUE(s.deletedFriendUserIds.get().empty());
  // Her request accepted since: she is listed again at the next reload.
  bridge().contacts = {Contact("a", "Alice"), Contact("b", "Bob")};
  s.reloadSocialState(false, false);
  ASSERT_EQ(s.contacts.get().size(), 2u);
  // She comes first because contacts are sorted by name, not because of anything left from before.
  EXPECT_EQ(s.contacts.get().at(0).userId, "a");
}

TEST_F(SocialReloadTest, AnAnsweredRequestLeavesTheCountOfWaitingRequestsAtOnce) {
  QuorvelSessionStore& s = store();
  deps_.im.unreadFriendRequestStatus = 1;
  // The second request is outgoing and also at status 0, so a count that ignored the direction
  // would find two open requests.
  bridge().friendRequests = {QuorvelFriendRequestItem{1, "asker", "hi", 0, 0, 5, "Asker"},
                             QuorvelFriendRequestItem{0, "mine", "hello", 0, 0, 6, "Mine"}};
  s.reloadSocialState(false, false);
  EXPECT_EQ(s.friendRequestUnreadCount.get(), 1);
  // Accepted here; the IM side still counts it unread.
  s.pendingFriendRequestStatuses.set({{"asker", 1}});
  s.reloadSocialState(false, false);
  EXPECT_EQ(s.friendRequests.get().at(0).status, 1);
  // The service still reports 1, but no received request is open, so the smaller value, 0, is
  // shown.
  EXPECT_EQ(s.friendRequestUnreadCount.get(), 0);
}

TEST_F(SocialReloadTest, BlackListOverridesWinUntilTheListAgrees) {
  QuorvelSessionStore& s = store();
  s.blockedUserOverrides.set(
      {{"listed-block", true}, {"listed-unblock", false}, {"new-block", true}, {"gone", false}});
  // "listed-unblock" is given twice to check that both copies are removed, and the unrelated ids
  // show that the loaded order is kept.
  std::vector<std::string> out =
      s.applyBlockedUserOverrides({"listed-unblock", "a", "listed-block", "listed-unblock", "b"});
  EXPECT_EQ(out, (std::vector<std::string>{"a", "listed-block", "b", "new-block"}));
  // The entries for "listed-block" and "gone" already match the loaded list, so they are dropped;
  // the two that still differ from it remain.
  EXPECT_EQ(s.blockedUserOverrides.get(),
            (std::map<std::string, bool>{{"listed-unblock", false}, {"new-block", true}}));
}

TEST_F(SocialReloadTest, OwnProfileChangesReloadInATaskOnceTheyAreDone) {
  QuorvelSessionStore& s = store();
  std::vector<std::pair<int64_t, bool>> results;
  auto record = [&results](int64_t code, bool failed) { results.emplace_back(code, failed); };

  QuorvelIMCompletion nameDone = s.ownDisplayNameChangeCompletion(record);
  nameDone(0, false);
  EXPECT_TRUE(results.empty()) << "applied in a task of its own";
  run();
  // The count of contact reads serves here as the count of reloads, since each reload of this
  // store reads the contacts once.
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u);
  // A failed change still reports its code to the caller; it is just the reload that is left out.
  s.ownDisplayNameChangeCompletion(record)(12, true);
  run();
  EXPECT_EQ(results, (std::vector<std::pair<int64_t, bool>>{{0, false}, {12, true}}));
  EXPECT_EQ(bridge().log.count("loadContacts"), 1u) << "no reload after a failure";

  // Without a current user id the own record would not be requested, and the check on getUserInfo
  // would find no call.
  bridge().currentUser = "me";
  s.ownAvatarChangeCompletion(record)(0, false);
  run();
  ASSERT_NE(deps_.im.log.last("getUserInfo"), nullptr);
  EXPECT_TRUE(deps_.im.log.last("getUserInfo")->arg<bool>(1)) << "the own record fetched again";
  EXPECT_EQ(bridge().log.count("loadContacts"), 2u);

  std::vector<double> fractions;
  QuorvelIMUploadProgress progress =
      QuorvelSessionStore::ownAvatarUploadProgress([&](double f) { fractions.push_back(f); });
  progress(0.5);
  // Progress is passed on in a task as well, so nothing has arrived until the queue is run.
  EXPECT_TRUE(fractions.empty());
  run();
  EXPECT_EQ(fractions, (std::vector<double>{0.5}));

  // The store gone: the avatar's completion still runs, the name's does not.
  QuorvelIMCompletion avatarDone = s.ownAvatarChangeCompletion(record);
  nameDone = s.ownDisplayNameChangeCompletion(record);
  // Both completions were made while the store lived and hold it weakly, so releasing it here
  // leaves them nothing to lock.
  store_.reset();
  avatarDone(0, false);
  nameDone(0, false);
  run();
  // Three results came before the store was released: two for names and one for an avatar. The
  // fourth is the avatar completion called after it.
  EXPECT_EQ(results.size(), 4u);
  EXPECT_EQ(results.back(), (std::pair<int64_t, bool>{0, false}));
}

TEST_F(SocialReloadTest, OnlyAFriendRefreshAsksForThePeersOnlineStatus) {
  QuorvelSessionStore& s = store();
  bridge().conversations = {Conversation(0, "peer"), Conversation(1, "g")};
  // The statuses are fetched through an API client, so one is set in order to record the calls.
  s.apiClient.set({deps_.dependencies().makeAPIClient(
      AppEnvironment{AppEnvironment::Flavor::development, "https://api.example.test"})});
  // A channel refresh alone is tried first, to show that it is not what triggers the request.
  s.reloadSocialState(false, true);
  run();
  EXPECT_EQ(deps_.lastAPIClient()->log.count("fetchOnlineStatuses"), 0u);
  s.reloadSocialState(true, false);
  run();
  ASSERT_EQ(deps_.lastAPIClient()->log.count("fetchOnlineStatuses"), 1u);
  // The group "g" is not among the ids, as just the private conversation has a peer to ask about.
  EXPECT_EQ(
      deps_.lastAPIClient()->log.last("fetchOnlineStatuses")->arg<std::vector<std::string>>(0),
      (std::vector<std::string>{"peer"}))
      << "the peers of the rows this reload built";
}

}  // namespace
