/*
 * Drives the bridge's list loaders and compares whole ordered lists, so that order, names and
 * dropped rows are checked together. Pure functions are tested alone; the rest go through three
 * fixtures: one with a hand-made catalog and a fake directory, one with the real store and a fake
 * directory, and one where both data and names come from the IM service. A test first fills the
 * fakes or the store, then loads, then reads what the fakes recorded to see which reads were made
 * and with which refresh flag. Each fixture's SetUp runs its base's before using the bridge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridgeLoaders_test.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridgeStore_test.h"
#include "tests/support/fake_bridge_directory.h"

namespace {

using Bridge = QuorvelNativeIMBridge;

// Sets the four fields that the sort cases vary; the others keep their defaults.
QuorvelConversationItem Row(int64_t type, std::string target, int64_t timestamp, bool top) {
  QuorvelConversationItem item;
  item.conversationType = type;
  item.targetId = std::move(target);
  item.timestamp = timestamp;
  item.isTop = top;
  return item;
}

// Reduces rows to their ids so that one comparison covers order, count and identity. A
// conversation's id reads "type:target", a request's "direction:target:timestamp".
template <typename T>
std::vector<std::string> Keys(const std::vector<T>& rows) {
  std::vector<std::string> keys;
  for (const auto& r : rows) keys.push_back(r.id());
  return keys;
}

// The stored direction is a parameter because the loader does not rely on it: the tests below
// store 1 in outgoing requests too and still expect rows that start with "0:".
std::shared_ptr<QuorvelFriendRequest> Request(std::string target, int64_t timestamp,
                                              int64_t storedDirection) {
  auto r = std::make_shared<QuorvelFriendRequest>();
  r->targetUserId = std::move(target);
  r->timestamp = timestamp;
  r->direction = storedDirection;
  r->reason = "hi";
  r->status = 1;
  r->readStatus = 0;
  return r;
}

TEST(ConversationSortOrder, PinnedThenNewestThenByComposedKey) {
  std::vector<QuorvelConversationItem> rows = {
      Row(0, "old", 900, false),
      Row(1, "abc", 500, false),
      Row(0, "bob", 500, false),
      Row(0, "pin-old", 100, true),
      Row(0, "pin-new", 300, true),
      Row(0,
          "e\xCC\x81"
          "b",
          50, false),
      Row(0,
          "\xC3\xA9"
          "a",
          50, false),
  };
  // The two pinned rows lead, 300 before 100, although both are older than "old" at 900. The tie
  // at 500 is settled by the whole id: "0:bob" comes before "1:abc", although "abc" is less than
  // "bob" and its row stands first in the input.
  std::stable_sort(rows.begin(), rows.end(), &Bridge::conversationSortOrder);
  // The decomposed "é" sorts as the composed one does, not by its bytes.
  EXPECT_EQ(Keys(rows),
            (std::vector<std::string>{"0:pin-new", "0:pin-old", "0:old", "0:bob", "1:abc",
                                      "0:\xC3\xA9"
                                      "a",
                                      "0:e\xCC\x81"
                                      "b"}));
}

TEST(SectionKey, FilesNamesUnderTheirLatinInitial) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"张三", "Z"},  {"éclair", "E"}, {"9lives", "#"},  {"   ", "#"},
      {"", "#"},      {"zed", "Z"},    {" \n李四", "L"}, {"😀 smile", "#"},
      {"Ωmega", "O"}, {"_x", "#"},     {"Élodie", "E"},  {"ßtr", "S"},
  };
  // Leading blanks are skipped before the initial is taken, so " \n李四" files under L. Accents are
  // dropped and other scripts romanized; digits, underscores, emoji and empty or blank names share
  // "#".
  for (const Case& c : cases) EXPECT_EQ(Bridge::sectionKey(c.name), c.key) << c.name;
}

// Friends, requests and the black list from a catalog; names from a
// directory whose current user is alice.
class ContactLoaderTest : public qtest::NativeIMBridgeLoaderTest {
 protected:
  // The lambdas capture the fixture and read its vectors when called, so a test can fill the lists
  // after SetUp and the bridge still sees them.
  void SetUp() override {
    NativeIMBridgeLoaderTest::SetUp();
    dir_.me = "alice";
    bridge_->setDirectory(dir_.directory());
    Bridge::Catalog c;
    // The refresh flag is written into the record, which lets a test tell a cached read from a
    // refreshing one.
    c.getMyFriendList = [this](bool refresh) {
      asked_.push_back(std::string("friends") + (refresh ? " refresh" : ""));
      return friends_;
    };
    // A remote pull leaves a mark and changes nothing: the requests a test gets are those it put
    // in incoming_ and outgoing_.
    c.loadFriendRequestFromRemote = [this] { asked_.push_back("requests from remote"); };
    c.getIncomingFriendRequest = [this] { return incoming_; };
    c.getOutgoingFriendRequest = [this] { return outgoing_; };
    c.getBlackList = [this](bool refresh) {
      asked_.push_back(std::string("black list") + (refresh ? " refresh" : ""));
      return blocked_;
    };
    bridge_->setCatalog(std::move(c));
  }

  FakeBridgeDirectory dir_;
  std::vector<std::string> friends_;
  std::vector<std::shared_ptr<QuorvelFriendRequest>> incoming_;
  std::vector<std::shared_ptr<QuorvelFriendRequest>> outgoing_;
  std::vector<std::string> blocked_;
  // Catalog calls in the order made. The two request getters leave no mark, so an empty record
  // means that nothing was pulled or refreshed, not that nothing was read.
  std::vector<std::string> asked_;
};

TEST_F(ContactLoaderTest, FriendsAreNamedIndexedAndSortedLikeFileNames) {
  // The ids stand in an order unlike the expected one, and "u-bob" before "u-BOB" fixes which of
  // the two equal names comes first.
  friends_ = {"u-carol10", "u-bob", "u-carol9", "u-alice", "u-zhang", "u-robot", "u-bare", "u-BOB"};
  dir_.users["u-carol10"] = FakeBridgeDirectory::User("carol10");
  dir_.users["u-carol9"] = FakeBridgeDirectory::User("Carol9");
  // The nickname only repeats the id: the user name is shown.
  dir_.users["u-bob"] = FakeBridgeDirectory::User("u-bob", "bob");
  dir_.users["u-BOB"] = FakeBridgeDirectory::User("BOB");
  // The alias " Ally " wins over the nickname "Alice" and is trimmed, which also decides the
  // section: A, from the shown name. The avatar address is trimmed as well.
  dir_.users["u-alice"] =
      FakeBridgeDirectory::User("Alice", std::nullopt, " Ally ", " https://a/alice.png ");
  dir_.users["u-zhang"] = FakeBridgeDirectory::User("张三");
  auto robot = FakeBridgeDirectory::User("Robo");
  // The row reports this user type as isRobot.
  robot.userType = 1;
  dir_.users["u-robot"] = robot;
  // Not stored: its alias, else its id.
  dir_.aliases[{"u-bare", ""}] = "  ";

  const auto rows = bridge_->loadContacts(true);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.displayName + "/" + r.sectionKey);
  // Case is ignored (bob before BOB keeps the friend list's order), digits
  // go by value.
  EXPECT_EQ(names, (std::vector<std::string>{"Ally/A", "bob/B", "BOB/B", "Carol9/C", "carol10/C",
                                             "Robo/R", "u-bare/U", "张三/Z"}));
  EXPECT_EQ(asked_, (std::vector<std::string>{"friends refresh"}));
  // Each entry pairs an id with the flag it was read with; true here comes from
  // loadContacts(true).
  for (const auto& [id, refresh] : dir_.userReads) EXPECT_TRUE(refresh) << id;

  EXPECT_EQ(rows[0].userId, "u-alice");
  EXPECT_EQ(rows[0].avatarURL, "https://a/alice.png");
  // Indexes follow the order expected above: 5 is Robo, 4 is carol10, and 6 is u-bare, which has
  // no stored profile and therefore no avatar.
  EXPECT_TRUE(rows[5].isRobot);
  EXPECT_FALSE(rows[4].isRobot);
  EXPECT_FALSE(rows[6].avatarURL);
}

TEST_F(ContactLoaderTest, FriendRequestsComeNewestFirstWithIncomingBeforeOutgoingOnTies) {
  // Five entries give four rows: the null one is dropped. The direction in a row's id comes from
  // the list it was found in.
  incoming_ = {Request("in-old", 100, 1), Request("in-tie", 500, 1), nullptr};
  outgoing_ = {Request("out-tie", 500, 1), Request("out-new", 900, 1)};

  const auto rows = bridge_->loadFriendRequests(false);
  EXPECT_EQ(Keys(rows), (std::vector<std::string>{"0:out-new:900", "1:in-tie:500", "0:out-tie:500",
                                                  "1:in-old:100"}));
  // Without a refresh the load makes do with the requests at hand and asks for no remote pull.
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(rows[0].reason, "hi");
  EXPECT_EQ(rows[0].status, 1);

  bridge_->loadFriendRequests(true);
  EXPECT_EQ(asked_, (std::vector<std::string>{"requests from remote"}));
}

TEST_F(ContactLoaderTest, ARequestsNameIsNeverTheSelfMarkerOfSomeoneElse) {
  SignIn("alice");
  // The nickname equals the marker the bridge shows for the signed-in user. It is passed over for
  // the user name, so that a stranger cannot appear as oneself.
  dir_.users["imposter"] = FakeBridgeDirectory::User("你", "real name");
  // Nickname and alias both repeat the id, leaving nothing better than the id itself.
  dir_.users["echo"] = FakeBridgeDirectory::User("echo", std::nullopt, " echo ");
  dir_.users["aliased"] = FakeBridgeDirectory::User("Nick", "user", " Buddy ");
  // No profile is stored for this one; the separate alias read supplies the name, trimmed.
  dir_.aliases[{"cached", ""}] = " Cachy ";
  incoming_ = {Request("imposter", 5, 1), Request("echo", 4, 1), Request("aliased", 3, 1),
               Request("cached", 2, 1), Request("alice", 1, 1)};

  // Collected by user id, as this test is about names and leaves the order to the one above.
  std::map<std::string, std::string> names;
  for (const auto& r : bridge_->loadFriendRequests(true)) names[r.targetUserId] = r.displayName;
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"imposter", "real name"},
                                                       {"echo", "echo"},
                                                       {"aliased", "Buddy"},
                                                       {"cached", "Cachy"},
                                                       {"alice", "你"}}));
  // The load's refresh flag goes to the profile reads.
  for (const auto& [id, refresh] : dir_.userReads) EXPECT_TRUE(refresh) << id;
}

TEST_F(ContactLoaderTest, BlackListAliasesAndMissingServices) {
  // The filter drops the empty id but does not trim: " " passes through unchanged.
  blocked_ = {"a", "", "b", " "};
  EXPECT_EQ(bridge_->loadBlockedUserIds(true), (std::vector<std::string>{"a", "b", " "}));
  EXPECT_EQ(asked_, (std::vector<std::string>{"black list refresh"}));

  dir_.users["bob"] = FakeBridgeDirectory::User("Bob", std::nullopt, " Bobby\n");
  dir_.users["blank"] = FakeBridgeDirectory::User("Blank", std::nullopt, "   ");
  dir_.users["none"] = FakeBridgeDirectory::User("None");
  // Both sides are trimmed: the id before the lookup and the alias before it is returned, so "
  // bob " finds "bob" and " Bobby\n" becomes "Bobby".
  EXPECT_EQ(bridge_->friendAlias("  bob "), "Bobby");
  EXPECT_EQ(bridge_->friendAlias("blank"), "");
  EXPECT_EQ(bridge_->friendAlias("none"), "");
  // Cleared so that the checks below see just the reads caused by the blank id. It must be
  // answered with an empty alias before the directory is asked.
  dir_.userReads.clear();
  EXPECT_EQ(bridge_->friendAlias(" \n"), "");
  EXPECT_TRUE(dir_.userReads.empty());
  EXPECT_EQ(dir_.userReads, (std::vector<std::pair<std::string, bool>>{}));

  // Without an IM service: empty lists, the id as a request's name, and the
  // most restrictive policy.
  bridge_->setCatalog({});
  // With the catalog and the directory both empty there is no function left to call, so each
  // loader has to notice that and give its fallback.
  bridge_->setDirectory({});
  EXPECT_TRUE(bridge_->loadContacts(true).empty());
  EXPECT_TRUE(bridge_->loadBlockedUserIds(true).empty());
  EXPECT_TRUE(bridge_->loadFriendRequests(true).empty());
  EXPECT_EQ(bridge_->makeFriendRequestItem(*Request("x", 1, 1), 1, false).displayName, "x");
  EXPECT_EQ(bridge_->friendAlias("bob"), "");
  EXPECT_EQ(bridge_->userSearchPrivacyPolicy(), QuorvelSearchPrivacyPolicy::hideAllIdentifiers);
  EXPECT_TRUE(bridge_->loadConversations().empty());
}

// The conversation list over the real IM service and store.
class ConversationLoaderTest : public qtest::NativeIMBridgeStoreLoaderTest {
 protected:
  // alice is both the directory's own user and the signed-in one; the self title "你" and the count
  // of incoming messages are checked from her side.
  void SetUp() override {
    NativeIMBridgeStoreLoaderTest::SetUp();
    dir_.me = "alice";
    SignIn("alice");
  }
};

TEST_F(ConversationLoaderTest, RowsCarryTitlesAvatarsPreviewsAndEveryUnreadMessage) {
  // A group with one message of each unread status and a read one.
  for (int32_t status : {3, 4, 5, 6}) {
    // The time follows the status, 103 to 106, so the read message (6) is the newest and gives the
    // preview, while the three older ones make up the unread count.
    Put({.type = 1,
         .target = "g1",
         .time = 100 + status,
         .status = status,
         .text = "status " + std::to_string(status)});
  }
  dir_.GroupNamed("g1", " Team ");
  dir_.groups["g1"].avatar = " https://a/g1.png ";
  // A private chat with a draft of blanks, with bob.
  Put({.type = 0, .target = "bob", .time = 50, .status = 6, .text = "hello bob"});
  // A draft of blanks trims to nothing and counts as no draft: the preview stays "hello bob" and
  // the draft field is empty.
  ASSERT_TRUE(store().UpdateConversationDraft(0, "bob", 0, " \n "));
  dir_.users["bob"] = FakeBridgeDirectory::User("Bob", std::nullopt, std::nullopt, " b.png ");
  // A note to oneself with a draft, a chatroom without messages.
  Put({.type = 0, .target = "alice", .time = 40, .status = 6});
  // A draft with text left after trimming takes the last message's place in the preview.
  ASSERT_TRUE(store().UpdateConversationDraft(0, "alice", 0, "  todo  "));
  // Creates the conversation by its timestamp alone, which gives a row whose title falls back to
  // the id and whose preview is empty.
  store().UpdateConversationTimestamp(2, "room", 0, 30);

  // A draft moves its conversation to now: the order is the next test's.
  std::map<std::string, QuorvelConversationItem> rows;
  for (const auto& r : bridge_->loadConversations()) rows[r.id()] = r;
  // Indexing the map below would create an empty row for a missing id, so the count is asserted
  // first.
  ASSERT_EQ(rows.size(), 4u);

  EXPECT_EQ(rows["1:g1"].title, "Team");
  EXPECT_EQ(rows["1:g1"].avatarURL, "https://a/g1.png");
  // Unread, mentioning the user and mentioning everyone all count.
  EXPECT_EQ(rows["1:g1"].unreadCount, 3);
  EXPECT_EQ(rows["1:g1"].preview, "status 6");
  EXPECT_EQ(bridge_->groupNamesById().at("g1"), "Team");

  EXPECT_EQ(rows["0:bob"].title, "Bob");
  EXPECT_EQ(rows["0:bob"].avatarURL, "b.png");
  EXPECT_EQ(rows["0:bob"].preview, "hello bob");
  EXPECT_EQ(rows["0:bob"].draft, "");
  EXPECT_EQ(rows["0:bob"].unreadCount, 0);

  EXPECT_EQ(rows["0:alice"].title, "你");
  EXPECT_EQ(rows["0:alice"].preview, "todo");
  EXPECT_EQ(rows["0:alice"].draft, "todo");

  EXPECT_EQ(rows["2:room"].title, "room");
  EXPECT_FALSE(rows["2:room"].avatarURL);
  EXPECT_EQ(rows["2:room"].preview, "");

  // Of the four conversations stored, the one of type 1 is left.
  EXPECT_EQ(Keys(bridge_->loadGroupConversations()), (std::vector<std::string>{"1:g1"}));
}

// A last message another account sent hollow is told of as its row is: a
// group's creation in a private chat, without a name, is no creation.
TEST_F(ConversationLoaderTest, AHollowLastMessageIsPreviewedByItsNeutralText) {
  Put({.type = 0,
       .target = "eve",
       .time = 70,
       .from = "eve",
       .text = "",
       .contentType = 104,
       .binary = R"({"creatorUserId":"eve","groupName":""})"});
  // This text is JSON too, yet it was typed as a message, so the replacement of raw JSON by a
  // neutral text must leave it alone.
  Put({.type = 0, .target = "bob", .time = 60, .text = R"({"typed":"by bob"})"});
  std::map<std::string, QuorvelConversationItem> rows;
  for (const auto& r : bridge_->loadConversations()) rows[r.id()] = r;
  EXPECT_EQ(rows["0:eve"].preview, "系统消息");
  EXPECT_EQ(rows["0:bob"].preview, R"({"typed":"by bob"})") << "what a person typed stays";
}

// A directory that reads lists of profiles and groups at once gives the
// list the same rows as one read per row, with one read of each kind per
// load; the batched names of several users are those of one at a time.
TEST_F(ConversationLoaderTest, ProfilesAndGroupsReadAtOnceGiveTheSameRows) {
  // Times fall from 300 to 170 without ties, pins or drafts, so the order is fixed and both ways
  // of reading can be compared as plain vectors.
  Put({.type = 1, .target = "g1", .time = 300, .text = "in team"});
  Put({.type = 1, .target = "g2", .time = 290, .text = "in club"});
  Put({.type = 1, .target = "g-unknown", .time = 280, .text = "in nowhere"});
  Put({.type = 0, .target = "bob", .time = 200, .text = "hello bob"});
  Put({.type = 0, .target = "carol", .time = 190, .text = "hello carol"});
  // dave has an alias but no stored profile, as g-unknown has no stored group: these are the
  // entries a list read cannot give.
  Put({.type = 0, .target = "dave", .time = 180, .text = "who is dave"});
  Put({.type = 0, .target = "alice", .time = 170, .text = "note"});
  dir_.GroupNamed("g1", "Team");
  dir_.groups["g1"].avatar = " https://a/g1.png ";
  dir_.GroupNamed("g2", "g2");  // a name that is only the id
  dir_.users["bob"] = FakeBridgeDirectory::User("Bob", std::nullopt, std::nullopt, " b.png ");
  dir_.users["carol"] = FakeBridgeDirectory::User("carol", "Carol C", "My Carol");
  dir_.aliases[{"dave", ""}] = "Dave by alias";

  // Flattens a row to "id|title|avatar|preview". An absent avatar becomes "-", which keeps it
  // apart from an empty one.
  auto rowsOf = [](const std::vector<QuorvelConversationItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
      out.push_back(r.id() + "|" + r.title + "|" + r.avatarURL.value_or("-") + "|" + r.preview);
    }
    return out;
  };
  std::vector<std::string> oneByOne;
  // The one-by-one pass must come first, because its rows are the reference for the second.
  for (bool lists : {false, true}) {
    SCOPED_TRACE(lists ? "read at once" : "one by one");
    dir_.readsLists = lists;
    // Handed over again after the switch, so that the bridge works with a directory built for the
    // current value of readsLists.
    bridge_->setDirectory(dir_.directory());
    dir_.userReads.clear();
    dir_.groupReads = 0;
    const std::vector<std::string> rows = rowsOf(bridge_->loadConversations());
    if (!lists) {
      oneByOne = rows;
      EXPECT_EQ(rows, (std::vector<std::string>{
                          "1:g1|Team|https://a/g1.png|in team", "1:g2|g2|-|in club",
                          "1:g-unknown|g-unknown|-|in nowhere", "0:bob|Bob|b.png|hello bob",
                          "0:carol|My Carol|-|hello carol", "0:dave|Dave by alias|-|who is dave",
                          "0:alice|你|-|note"}));
      continue;
    }
    EXPECT_EQ(rows, oneByOne);
    // The list counters are not reset between passes, so 1 also shows that the one-by-one pass
    // made no list read.
    EXPECT_EQ(dir_.userListReads, 1);
    EXPECT_EQ(dir_.groupListReads, 1);
    // Even g-unknown, which the list read cannot give, is not asked for again on its own; its
    // title is simply the id.
    EXPECT_EQ(dir_.groupReads, 0);
    // Only users the list's read cannot give are looked up on their own: the
    // one without a stored profile, and the user herself (for her avatar).
    for (const auto& [id, refresh] : dir_.userReads) {
      EXPECT_TRUE(id == "dave" || id == "alice") << id;
      EXPECT_FALSE(refresh);
    }

    // carol appears twice, and alice and dave need a lookup of their own: the batch must answer
    // position by position, repeats included.
    const std::vector<std::string> ids = {"carol", "bob", "alice", "dave", "carol"};
    std::vector<std::string> single;
    for (const std::string& id : ids) {
      single.push_back(bridge_->groupMemberDisplayName(id, std::nullopt));
    }
    // Taken after the single lookups, so the difference measures the batch alone: one list read
    // for five ids.
    const int listReads = dir_.userListReads;
    EXPECT_EQ(bridge_->groupMemberDisplayNames(ids), single);
    EXPECT_EQ(dir_.userListReads, listReads + 1);
  }
}

TEST_F(ConversationLoaderTest, APinnedConversationGoesFirstWhateverItsTime) {
  Put({.type = 0, .target = "old", .time = 100});
  Put({.type = 0, .target = "new", .time = 900});
  Put({.type = 1, .target = "g-tie", .time = 500});
  Put({.type = 0, .target = "p-tie", .time = 500});
  // The pin lives in a stored setting. With it the conversation at time 100 stands before the one
  // at 900; the two at 500 are again ordered by id, "0:" before "1:".
  ASSERT_TRUE(PutSetting(3, "0-0-old", "1"));
  EXPECT_EQ(Keys(bridge_->loadConversations()),
            (std::vector<std::string>{"0:old", "0:new", "0:p-tie", "1:g-tie"}));
  EXPECT_TRUE(bridge_->loadConversations().at(0).isTop);
}

TEST_F(ConversationLoaderTest, TheSearchPrivacyPolicyReadsTheStoredSetting) {
  struct Case {
    const char* stored;
    QuorvelSearchPrivacyPolicy policy;
  } cases[] = {
      {"0", QuorvelSearchPrivacyPolicy::allowAllIdentifiers},
      {"1", QuorvelSearchPrivacyPolicy::hideMobile},
      {"2", QuorvelSearchPrivacyPolicy::hideAllIdentifiers},
      {"5", QuorvelSearchPrivacyPolicy::hideAllIdentifiers},
  };
  for (const Case& c : cases) {
    // The same key is overwritten on each pass. A stored value outside the known policies, here
    // "5", gives the most restrictive one, the same answer as without a service.
    ASSERT_TRUE(PutSetting(27, "", c.stored));
    EXPECT_EQ(bridge_->userSearchPrivacyPolicy(), c.policy) << c.stored;
  }
}

}  // namespace

namespace {

// Tests that the functions are set without calling them, so nothing here needs a signed-in user or
// stored data.
TEST(LoaderCatalog, EveryReadBindsToTheIMService) {
  const auto c = QuorvelNativeIMBridge::Catalog::of(&QuorvelIMService::sharedQuorvelIMService());
  EXPECT_TRUE(c.getMyFriendList && c.isMyFriend && c.loadFriendRequestFromRemote &&
              c.getIncomingFriendRequest && c.getOutgoingFriendRequest && c.getBlackList);
  EXPECT_TRUE(c.searchGroups);
  EXPECT_TRUE(c.getMyChannels && c.getListenedChannels && c.getChannelInfo && c.isListenedChannel &&
              c.getChatroomInfo);
  // Without a service the functions checked stay empty instead of being bound to a null pointer,
  // so a loader can test for one before calling it.
  const auto none = QuorvelNativeIMBridge::Catalog::of(nullptr);
  EXPECT_FALSE(none.getMyFriendList || none.getChannelInfo || none.getChatroomInfo);
}

// Friends, requests, the black list and channels as the store holds them,
// read through the IM service with the service's own names.
class StoredListsTest : public qtest::NativeIMBridgeStoreLoaderTest {
 protected:
  // The service itself is the directory here, so names come from the stored records and not from a
  // fake.
  void SetUp() override {
    NativeIMBridgeStoreLoaderTest::SetUp();
    bridge_->setDirectory(
        QuorvelNativeIMBridge::Directory::of(&QuorvelIMService::sharedQuorvelIMService()));
    SignIn("alice");
  }
};

TEST_F(StoredListsTest, FriendsRequestsAndTheBlackList) {
  ASSERT_GT(store().InsertFriend("bob", core::stn::MessageDB::kFriendStateFriend, 1, "Bobby", ""),
            0);
  ASSERT_GT(store().InsertFriend("ann", core::stn::MessageDB::kFriendStateFriend, 1, "ann", ""), 0);
  // The state decides the list: eve is stored like the friends but appears in the black list and
  // not among the contacts.
  ASSERT_GT(store().InsertFriend("eve", core::stn::MessageDB::kFriendStateBlack, 1, "", ""), 0);
  core::stn::TFriendRequest in;
  in.direction = 1;
  in.targetUserId = "carol";
  in.timestamp = 5;
  core::stn::TFriendRequest out;
  out.direction = 0;
  out.targetUserId = "dave";
  out.timestamp = 9;
  ASSERT_GT(store().InsertFriendRequestOrReplace(in), 0);
  ASSERT_GT(store().InsertFriendRequestOrReplace(out), 0);

  std::vector<std::string> contacts;
  for (const auto& c : bridge_->loadContacts(false)) {
    contacts.push_back(c.userId + " " + c.displayName + " " + c.sectionKey);
  }
  // An alias that only repeats the id names nobody.
  EXPECT_EQ(contacts, (std::vector<std::string>{"ann ann A", "bob Bobby B"}));
  EXPECT_EQ(Keys(bridge_->loadFriendRequests(false)),
            (std::vector<std::string>{"0:dave:9", "1:carol:5"}));
  EXPECT_EQ(bridge_->loadBlockedUserIds(false), (std::vector<std::string>{"eve"}));
  EXPECT_EQ(bridge_->friendAlias(" bob "), "");  // no stored profile yet
  // The friends' and requesters' profiles are asked for, without a refresh
  // of the lists themselves.
  EXPECT_EQ(std::count(pulls_.begin(), pulls_.end(), "friends"), 0);
  EXPECT_GT(std::count(pulls_.begin(), pulls_.end(), "user carol"), 0);
}

TEST_F(StoredListsTest, OwnAndFollowedChannels) {
  // c1 belongs to the signed-in user, c2 and c3 to someone else, and c3 has no name.
  for (auto [id, name, owner] : {std::tuple{"c1", "b", "alice"}, std::tuple{"c2", "a", "carol"},
                                 std::tuple{"c3", "", "carol"}}) {
    core::stn::TChannelInfo info;
    info.channelId = id;
    info.name = name;
    info.ownerUserId = owner;
    info.updatedAt = 10;
    ASSERT_GT(store().InsertChannelInfo(info), 0);
  }
  ASSERT_TRUE(PutSetting(8, "c1", "1"));
  ASSERT_TRUE(PutSetting(9, "c1", "1"));
  ASSERT_TRUE(PutSetting(9, "c2", "1"));
  // c3 has "0" where c1 and c2 have "1", and it is the one missing from the rows.
  ASSERT_TRUE(PutSetting(9, "c3", "0"));

  const auto rows = bridge_->loadChannels(false);
  // Ordered by name, not by id: c2 is called "a" and c1 is called "b".
  ASSERT_EQ(Keys(rows), (std::vector<std::string>{"c2", "c1"}));
  EXPECT_TRUE(rows[1].isOwned);
  EXPECT_TRUE(rows[1].isListened);
  EXPECT_FALSE(rows[0].isOwned);

  // A channel conversation is titled by the stored channel.
  Put({.type = 3, .target = "c2", .time = 5});
  // c3 is left out of the channel list but still has a conversation, because that row comes from
  // its message. With an empty name the title falls back to the id.
  Put({.type = 3, .target = "c3", .time = 4});
  const auto conversations = bridge_->loadConversations();
  ASSERT_EQ(conversations.size(), 2u);
  EXPECT_EQ(conversations[0].title, "a");
  EXPECT_EQ(conversations[1].title, "c3");
}

}  // namespace
