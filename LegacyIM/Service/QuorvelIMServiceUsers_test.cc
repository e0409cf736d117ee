// Users, friends, the black list, the own profile and uploads over a real
// store, with the fake core for what is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMServiceStore_test.h"
#include "LegacyIM/Service/QuorvelUserSource.h"

namespace {

using qtest::IMServiceStoreTest;

// A user directory that writes down what reached it.
class RecordingUserSource : public QuorvelUserSource {
 public:
  // Answers within the call with a single user named "found", so a test can tell its result from
  // one the core gave.
  void searchUser(const std::optional<std::string>& keyword, int64_t mode, int64_t page,
                  SearchUserSuccessBlock success, ErrorBlock) override {
    calls.push_back("searchUser " + keyword.value_or("") + " " + std::to_string(mode) + " " +
                    std::to_string(page));
    auto user = std::make_shared<QuorvelUserInfo>();
    user->userId = "found";
    if (success) success({user});
  }
  // Gives back the id it was asked for. The fixed nickname shows that the record came from here
  // and not from the store.
  std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::optional<std::string>& userId,
                                               bool refresh) override {
    calls.push_back("getUserInfo " + userId.value_or("") + " " + (refresh ? "1" : "0"));
    auto user = std::make_shared<QuorvelUserInfo>();
    user->userId = userId;
    user->nickname = "from the directory";
    return user;
  }
  // Writes down only the number of values and reports success before it returns, without the main
  // queue.
  void modifyMyInfo(const ProfileValues& values, SuccessBlock success, ErrorBlock) override {
    calls.push_back("modifyMyInfo " + std::to_string(values.size()));
    if (success) success();
  }
  std::vector<std::string> calls;
};

// The store's server pulls are written down instead of sent.
class IMServiceUsersTest : public IMServiceStoreTest {
 protected:
  // The base fixture is set up first, then the store's hooks are replaced. They capture this, so
  // TearDown has to take them out again.
  void SetUp() override {
    IMServiceStoreTest::SetUp();
    core::stn::MessageDB::SocialRefreshHooks hooks;
    // The time that comes with each id is left out of the log, since the tests check only who was
    // asked for.
    hooks.refreshUserInfo = [this](const core::stn::MessageDB::UserRefreshList& list) {
      for (const auto& [id, time] : list) pulls_.push_back("user " + id);
    };
    hooks.loadFriendFromRemote = [this] { pulls_.push_back("friends"); };
    hooks.syncFriendRequestUnreadStatus = [this](int64_t time) {
      pulls_.push_back("requests read " + std::to_string(time));
    };
    core::stn::MessageDB::setSocialRefreshHooks(std::move(hooks));
  }
  void TearDown() override {
    // The service and the store's hooks are shared by the whole process, so both are put back
    // before the base fixture goes; otherwise a later test would call into a destroyed one.
    service().setUserSource({});
    core::stn::MessageDB::setSocialRefreshHooks({});
    IMServiceStoreTest::TearDown();
  }
  // An ASSERT inside a helper ends only the helper, not the test, and works only in functions that
  // return void.
  static void User(const std::string& id, const std::string& name, const std::string& nickname) {
    core::stn::TUserInfo u;
    u.userId = id;
    u.username = name;
    u.nickname = nickname;
    u.updatedAt = 100;
    ASSERT_GT(store().InsertUserInfo(u), 0);
  }
  // The tests use state 0 for a friend and state 2 for a user on the black list.
  static void Friend(const std::string& id, int32_t state, const std::string& alias = "") {
    ASSERT_GT(store().InsertFriend(id, state, 10, alias, ""), 0);
  }
  // Direction 1 is a request received and 0 one sent. The reason is built from the user id, so a
  // mixed-up row shows in the text as well.
  static void Request(int32_t direction, const std::string& user, int64_t time, int32_t read) {
    core::stn::TFriendRequest r;
    r.direction = direction;
    r.targetUserId = user;
    r.reason = "hi " + user;
    r.readStatus = read;
    r.timestamp = time;
    ASSERT_GT(store().InsertFriendRequestOrReplace(r), 0);
  }
  // Reduces users to their ids so that lists compare in one line. Entries must not be null; a user
  // without an id shows as "?".
  static std::vector<std::string> Ids(const QuorvelIMService::UserInfos& users) {
    std::vector<std::string> ids;
    for (const auto& u : users) ids.push_back(u->userId.value_or("?"));
    return ids;
  }
  // Puts all the ids of one answer on one line, so the log shows their order and also how often
  // the block ran.
  QuorvelIMService::SearchUserSuccessBlock LogUsers() {
    return [this](const QuorvelIMService::UserInfos& users) {
      std::string line = "found";
      for (const std::string& id : Ids(users)) line += " " + id;
      events_.push_back(line);
    };
  }
  // What the store asked its server for, in order. Tests clear it between steps so that each check
  // sees only its own pulls.
  std::vector<std::string> pulls_;
  QuorvelIMService::UploadSuccessBlock LogUrl() {
    return [this](const std::string& url) { events_.push_back("success " + url); };
  }
  QuorvelIMService::ProgressBlock LogProgress() {
    return [this](int64_t sent, int64_t total) {
      events_.push_back("progress " + std::to_string(sent) + "/" + std::to_string(total));
    };
  }
};

TEST_F(IMServiceUsersTest, ModifyMyInfoSendsOneEntryPerKind) {
  service().modifyMyInfo({{QuorvelIMService::kProfileDisplayName, "Alice A."}}, LogSuccess(),
                         LogError());
  // Kind 8 is given before kind 1 but is expected after it, and 2^33 does not fit 32 bits, so it
  // is expected as 2147483647.
  service().modifyMyInfo({{8, "{\"x\":1}"}, {1, "https://a/me.png"}, {int64_t(1) << 33, "v"}},
                         LogSuccess(), LogError());
  EXPECT_EQ(core_.calls(),
            (std::vector<std::string>{"ModifyMyInfo 0=Alice A.",
                                      "ModifyMyInfo 1=https://a/me.png,8={\"x\":1},2147483647=v"}));
  // The first answer carries no code and counts as success, the second carries -5. They are
  // matched to the requests in the order these were sent.
  ASSERT_TRUE(core_.finishGeneral());
  ASSERT_TRUE(core_.finishGeneral(-5));
  EXPECT_TRUE(events_.empty()) << "blocks run on the main queue only";
  // Events() lets the queued blocks run and hands over what they logged. events_ read directly
  // shows only what has run so far.
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "error -5"}));
}

TEST_F(IMServiceUsersTest, UploadReportsProgressAndTheUrlOnTheMainQueue) {
  // The explicit length is needed because the bytes start with a zero: without it the string would
  // end there and be empty. Three raw bytes and four letters make 7.
  const std::string bytes("\x00\xff\x01jpeg", 7);
  service().uploadMedia("me.jpg", bytes, QuorvelIMService::kMediaAvatar, LogUrl(), LogProgress(),
                        LogError());
  // A missing name leaves a gap of two blanks in the recorded call, and media type 2^40 is clamped
  // to 2147483647. The upload also has no progress block.
  service().uploadMedia(std::nullopt, "x", int64_t(1) << 40, LogUrl(), nullptr, LogError());
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{"UploadGeneralMedia me.jpg 7 5",
                                                     "UploadGeneralMedia  1 2147483647"}));
  ASSERT_TRUE(core_.progressUpload(3, 7));
  EXPECT_TRUE(events_.empty());
  ASSERT_TRUE(core_.finishUpload("https://media.test/me.jpg"));
  // The second upload fails with 403, so its error block runs and its success block must stay
  // silent.
  ASSERT_TRUE(core_.finishUpload("", 403));
  EXPECT_EQ(Events(), (std::vector<std::string>{"progress 3/7", "success https://media.test/me.jpg",
                                                "error 403"}));

  // Nothing to upload: the core's refusal still reaches the caller once.
  service().uploadMedia("empty", "", 0, LogUrl(), LogProgress(), LogError());
  EXPECT_EQ(core_.lastUploadData(), "");
  EXPECT_EQ(Events(), (std::vector<std::string>{"error -100002"}));
}

TEST_F(IMServiceUsersTest, AUserSourceAnswersInsteadOfTheCore) {
  auto source = std::make_shared<RecordingUserSource>();
  service().setUserSource(source);
  service().modifyMyInfo({{0, "A"}, {2, "1"}}, LogSuccess(), LogError());
  // The count of 2 shows that both values arrived in one call and were not split up.
  EXPECT_EQ(source->calls, std::vector<std::string>{"modifyMyInfo 2"});
  // Read from events_ directly, because the directory ran the success block within the call.
  EXPECT_EQ(events_, std::vector<std::string>{"success"});
  EXPECT_EQ(core_.count("ModifyMyInfo"), 0);

  // Not kept alive: once it is gone the core answers again.
  source.reset();
  // The test held the only strong reference, so after the reset the service's weak one yields
  // null.
  EXPECT_EQ(service().userSource(), nullptr);
  service().modifyMyInfo({{0, "A"}}, nullptr, nullptr);
  EXPECT_EQ(core_.count("ModifyMyInfo"), 1);
}

TEST_F(IMServiceUsersTest, ReadsUsersFromTheStoreAndAsksForTheMissingOnes) {
  User("bob", "bob_b", "Bob");
  // Bob gets a friend alias here and a group alias below. The checks then show that each lands in
  // its own field and leaves the nickname as it was.
  Friend("bob", 0, "Bobby");
  core::stn::TGroupMember m;
  m.groupId = "g1";
  m.memberUserId = "bob";
  m.alias = "Treasurer";
  ASSERT_TRUE(store().InsertGroupMember({m}));

  // Without an id the store is not reached even though refresh is true; the empty pulls_ further
  // down confirms it.
  EXPECT_EQ(service().getUserInfo(std::nullopt, true), nullptr);
  auto bob = service().getUserInfo("bob", false);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->username, "bob_b");
  EXPECT_EQ(bob->nickname, "Bob");
  EXPECT_EQ(bob->friendAlias, "Bobby");
  EXPECT_EQ(service().getUserInfo("bob", "g1", false)->groupAlias, "Treasurer");
  EXPECT_TRUE(pulls_.empty());

  // The first read of an unknown user returns null at once and only starts the pull. The caller
  // has to read again after the answer is stored.
  EXPECT_EQ(service().getUserInfo("carol", false), nullptr);
  EXPECT_EQ(pulls_, std::vector<std::string>{"user carol"}) << "a user not stored is asked for";
  pulls_.clear();
  User("carol", "carol_c", "Carol");  // as the server's answer stores it
  ASSERT_NE(service().getUserInfo("carol", false), nullptr);

  // An empty request gives nullopt, which is not the same as an empty list.
  EXPECT_EQ(service().getUserInfos({}, std::nullopt), std::nullopt);
  // Dave is asked for first but is not stored, so he comes last, after the stored users, as a
  // record that holds only his id.
  auto infos = service().getUserInfos({"dave", "bob", "carol"}, std::nullopt);
  ASSERT_TRUE(infos.has_value());
  EXPECT_EQ(Ids(*infos), (std::vector<std::string>{"bob", "carol", "dave"}));
  EXPECT_EQ(infos->back()->nickname, "") << "only the id of a user not stored";
  EXPECT_EQ(pulls_, std::vector<std::string>{"user dave"});

  // A user directory answers single reads, without the group.
  auto source = std::make_shared<RecordingUserSource>();
  service().setUserSource(source);
  // Group "g1" is passed but does not appear in the recorded call, while refresh arrives as 1.
  EXPECT_EQ(service().getUserInfo("bob", "g1", true)->nickname, "from the directory");
  EXPECT_EQ(source->calls, std::vector<std::string>{"getUserInfo bob 1"});
}

TEST_F(IMServiceUsersTest, SearchRefusesNegativePagesAndEmptyKeywordsAtOnce) {
  struct Case {
    std::optional<std::string> keyword;
    int64_t page;
  };
  // Each case breaks one rule alone: a negative page, an empty keyword, a missing keyword.
  for (const Case& c : std::vector<Case>{{"bob", -1}, {"", 0}, {std::nullopt, 0}}) {
    service().searchUser(c.keyword, 0, c.page, LogUsers(), LogError());
    EXPECT_EQ(events_, std::vector<std::string>{"error -100002"}) << "on the caller's thread";
    events_.clear();
  }
  // A refusal with no error block must simply return; calling an empty std::function would throw.
  service().searchUser("bob", 0, -1, nullptr, nullptr);
  auto source = std::make_shared<RecordingUserSource>();
  service().setUserSource(source);
  service().searchUser("bob", 0, -5, LogUsers(), LogError());
  EXPECT_EQ(events_, std::vector<std::string>{"error -100002"});
  events_.clear();
  EXPECT_TRUE(source->calls.empty()) << "refused before the directory too";
  EXPECT_EQ(core_.count("SearchUser"), 0);

  service().searchUser("bo", 4, 2, LogUsers(), LogError());
  EXPECT_EQ(source->calls, std::vector<std::string>{"searchUser bo 4 2"});
  // The first "found" is the log's own word and the second is the id of the directory's user.
  EXPECT_EQ(events_, std::vector<std::string>{"found found"});
  events_.clear();
  service().setUserSource({});

  // Page 2^40 is clamped to 2147483647 on its way to the core, and kUserSearchName is sent as mode
  // 2.
  service().searchUser("bob", QuorvelIMService::kUserSearchName, int64_t(1) << 40, LogUsers(),
                       LogError());
  service().searchUser("13800", 3, 0, LogUsers(), LogError());
  EXPECT_EQ(core_.calls(),
            (std::vector<std::string>{"SearchUser bob 2 2147483647", "SearchUser 13800 3 0"}));
  core::stn::TUserInfo found;
  found.userId = "bob";
  // The same user twice must come out twice: the path from the core to the block does not remove
  // duplicates.
  ASSERT_TRUE(core_.finishSearchUser({found, found}));
  ASSERT_TRUE(core_.finishSearchUser({}, -3));
  // The answers arrive on the core's thread, without a hop.
  EXPECT_EQ(events_, (std::vector<std::string>{"found bob bob", "error -3"}));
}

TEST_F(IMServiceUsersTest, FriendsAndTheBlackList) {
  User("bob", "bob_b", "Bob");
  User("carol", "carol_c", "Carol");
  User("eve", "eve_e", "Eve");
  // Users alone are not friends. The three stored above have no friend rows yet, so the list is
  // empty and the store asks for it.
  EXPECT_TRUE(service().getMyFriendList(false).empty());
  EXPECT_EQ(pulls_, std::vector<std::string>{"friends"}) << "an empty list reloads";
  pulls_.clear();

  Friend("bob", 0, "Bobby");
  Friend("carol", 0);
  // Eve has a friend row too, but state 2 keeps her out of the friend list and puts her on the
  // black list.
  Friend("eve", 2);
  EXPECT_EQ(service().getMyFriendList(false), (std::vector<std::string>{"bob", "carol"}));
  EXPECT_TRUE(pulls_.empty());
  // A refresh still returns the stored list straight away and starts the pull beside it.
  EXPECT_EQ(service().getMyFriendList(true).size(), 2u);
  EXPECT_EQ(pulls_, std::vector<std::string>{"friends"});
  EXPECT_TRUE(service().isMyFriend("bob"));
  EXPECT_FALSE(service().isMyFriend("eve"));
  EXPECT_TRUE(service().isBlackListed("eve"));
  EXPECT_FALSE(service().isBlackListed("bob"));
  EXPECT_EQ(service().getBlackList(false), std::vector<std::string>{"eve"});
  EXPECT_EQ(service().getFriendAlias("bob"), "Bobby");
  EXPECT_EQ(service().getFriendAlias("carol"), "");
  EXPECT_EQ(service().cachedDisplayName("bob", std::nullopt), "Bobby");
  EXPECT_EQ(service().cachedDisplayName("carol", std::nullopt), std::nullopt)
      << "a nickname is no cached name";
  // "bob" finds Bob alone and "Car" finds Carol through the start of her name.
  EXPECT_EQ(Ids(service().searchFriends("bob")), std::vector<std::string>{"bob"});
  EXPECT_EQ(Ids(service().searchFriends("Car")), std::vector<std::string>{"carol"});

  service().setFriend("bob", "B.", LogSuccess(), LogError());
  // Clearing an alias is sent as an empty string, which shows in the recorded call only as a blank
  // at its end.
  service().setFriend("bob", std::nullopt, LogSuccess(), LogError());
  service().deleteFriend("carol", LogSuccess(), LogError());
  service().sendFriendRequest("dave", "it's me", LogSuccess(), LogError());
  service().handleFriendRequest("frank", true, LogSuccess(), LogError());
  service().handleFriendRequest("gina", false, LogSuccess(), LogError());
  service().setBlackList("eve", false, LogSuccess(), LogError());
  service().setBlackList("bob", true, LogSuccess(), LogError());
  service().loadFriendRequestFromRemote();
  EXPECT_EQ(core_.calls(), (std::vector<std::string>{
                               "SetFriendAlias bob B.", "SetFriendAlias bob ", "DeleteFriend carol",
                               "SendFriendRequest dave it's me", "HandleFriendRequest frank 1",
                               "HandleFriendRequest gina 0", "SetBlackList eve 0",
                               "SetBlackList bob 1", "LoadFriendRequestFromRemote"}));
  // Eight codes answer nine calls, since LoadFriendRequestFromRemote takes no blocks. The third
  // code, -1, belongs to deleteFriend and the eighth, 19, to blocking bob.
  for (int code : {0, 0, -1, 0, 0, 0, 0, 19}) ASSERT_TRUE(core_.finishGeneral(code));
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "success", "error -1", "success",
                                                "success", "success", "success", "error 19"}));
}

TEST_F(IMServiceUsersTest, FriendRequestsNewestFirstAndTheirUnreadCount) {
  // The rows go in out of time order, so newest first has to come from the store. Bob and carol
  // are unread, dave has been read, and erin's is a sent request.
  Request(1, "bob", 100, 0);
  Request(1, "dave", 200, 1);
  Request(1, "carol", 300, 0);
  Request(0, "erin", 50, 1);
  auto incoming = service().getIncomingFriendRequest();
  ASSERT_EQ(incoming.size(), 3u);
  EXPECT_EQ(incoming[0]->targetUserId, "carol");
  EXPECT_EQ(incoming[1]->targetUserId, "dave");
  EXPECT_EQ(incoming[2]->targetUserId, "bob");
  EXPECT_EQ(incoming[0]->direction, 1);
  EXPECT_EQ(incoming[0]->reason, "hi carol");
  EXPECT_EQ(incoming[0]->timestamp, 300);
  auto outgoing = service().getOutgoingFriendRequest();
  ASSERT_EQ(outgoing.size(), 1u);
  EXPECT_EQ(outgoing[0]->targetUserId, "erin");
  EXPECT_EQ(outgoing[0]->direction, 0);

  // Bob and carol make 2.
  EXPECT_EQ(service().getUnreadFriendRequestStatus(), 2);
  service().clearUnreadFriendRequestStatus();
  EXPECT_EQ(service().getUnreadFriendRequestStatus(), 0);
  // Clearing also tells the server, with the time 300 of the newest request received, so that it
  // knows how far the account has read.
  EXPECT_EQ(pulls_, std::vector<std::string>{"requests read 300"});

  // With the database closed each read must give its empty answer: no requests, a count of 0, no
  // friend and a null user.
  db()->closeDB();
  EXPECT_TRUE(service().getIncomingFriendRequest().empty());
  EXPECT_EQ(service().getUnreadFriendRequestStatus(), 0);
  EXPECT_FALSE(service().isMyFriend("bob"));
  EXPECT_EQ(service().getUserInfo("bob", false), nullptr);
}

}  // namespace
