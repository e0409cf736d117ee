/*
 * Drives the loaders of a native IM bridge with catalogs made of lambdas and checks the rows and
 * failures that come back. The fixtures install lambdas that read fixture members at call time, so
 * a test fills the members first and calls the bridge afterwards. Other tests install a catalog of
 * their own, which keeps the callbacks it is given so that the test can answer by hand.
 * Completions go into a list, so one comparison covers content, order and count. Where work is
 * queued, the test has to run the main queue before it looks for results.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridgeLoaders_test.h"
#include "tests/support/fake_bridge_directory.h"

namespace {

using Bridge = QuorvelNativeIMBridge;
using ChannelRows = std::vector<QuorvelChannelItem>;

// The default owner "carol" differs from "alice", the user the tests sign in, so a channel counts
// as owned only when a test names the owner itself.
std::shared_ptr<QuorvelChannelInfo> Channel(std::optional<std::string> id,
                                            std::optional<std::string> name,
                                            std::optional<std::string> owner = "carol") {
  auto c = std::make_shared<QuorvelChannelInfo>();
  c->channelId = std::move(id);
  c->name = std::move(name);
  c->ownerUserId = std::move(owner);
  return c;
}

// Keeps the order and any repeats of the rows, so comparing the ids also checks sorting and that
// no channel is listed twice.
std::vector<std::string> Ids(const ChannelRows& rows) {
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.channelId);
  return ids;
}

// The group info is set here in every case. The hit without one is built directly from an empty
// QuorvelGroupSearchInfo in the test that needs it.
std::shared_ptr<QuorvelGroupSearchInfo> Hit(std::optional<std::string> groupId,
                                            std::optional<std::string> name, int64_t matchType,
                                            std::optional<std::vector<std::string>> members) {
  auto hit = std::make_shared<QuorvelGroupSearchInfo>();
  hit->groupInfo = std::make_shared<QuorvelGroupInfo>();
  hit->groupInfo->groupId = std::move(groupId);
  hit->groupInfo->name = std::move(name);
  hit->matchType = matchType;
  hit->matchedMemberNames = std::move(members);
  return hit;
}

// The channel side of the IM service: stored infos, own and followed ids.
class ChannelLoaderTest : public qtest::NativeIMBridgeLoaderTest {
 protected:
  // The base fixture goes first, since the last step uses bridge_. The lambdas capture this and
  // not copies of the lists, so ids and infos added after SetUp are still seen by the bridge.
  void SetUp() override {
    NativeIMBridgeLoaderTest::SetUp();
    Bridge::Catalog c;
    c.getMyChannels = [this] { return mine_; };
    c.getListenedChannels = [this] { return listened_; };
    c.getChannelInfo = [this](const std::string& id, bool refresh) {
      // Recorded before the find, so an id with no stored info leaves a trace too. The suffix
      // shows which refresh flag the bridge passed on.
      lookups_.push_back(id + (refresh ? " refresh" : ""));
      auto it = infos_.find(id);
      return it == infos_.end() ? nullptr : it->second;
    };
    // Compares ids exactly. A channel stored as "  ch1\n" is therefore found as followed only if
    // the bridge asks with the trimmed "ch1".
    c.isListenedChannel = [this](const std::string& id) {
      for (const auto& l : listened_) {
        if (l == id) return true;
      }
      return false;
    };
    bridge_->setCatalog(std::move(c));
  }

  std::vector<std::string> mine_;
  std::vector<std::string> listened_;
  std::map<std::string, std::shared_ptr<QuorvelChannelInfo>> infos_;
  std::vector<std::string> lookups_;
};

// Rows carry the id from the info, not the one looked up: "c-a1" gives "a1". "both" is in both
// lists but yields one row, and "blank" is dropped because its info has a blank id.
TEST_F(ChannelLoaderTest, TheListHoldsEachChannelOnceInTheLocalesFileNameOrder) {
  mine_ = {"b", "c-a1", "both", "blank"};
  listened_ = {"c-A10", "both", "a2", "gone"};
  infos_["b"] = Channel("b", "b");
  infos_["c-a1"] = Channel("a1", "  ");  // unnamed: sorted by its id
  infos_["c-A10"] = Channel("A10", "A10");
  infos_["a2"] = Channel("a2", "a2");
  infos_["both"] = Channel("both", "c both");
  infos_["blank"] = Channel(" ", "blank id");

  // Sorted by name with numbers read as numbers and case set aside: "a1", "a2", "A10", "b", "c
  // both". Plain byte order would put "A10" first.
  EXPECT_EQ(Ids(bridge_->loadChannels(true)),
            (std::vector<std::string>{"a1", "a2", "A10", "b", "both"}));
  // Each id is looked up once, with the refresh flag; "gone" has no info.
  EXPECT_EQ(lookups_,
            (std::vector<std::string>{"b refresh", "c-a1 refresh", "both refresh", "blank refresh",
                                      "c-A10 refresh", "a2 refresh", "gone refresh"}));
  // Cleared so that front() belongs to the second load; the bare "b" then shows that false reached
  // the lookup.
  lookups_.clear();
  bridge_->loadChannels(false);
  EXPECT_EQ(lookups_.front(), "b");
}

// The text fields carry stray blanks, so the comparison with the expected row holds only if the
// bridge trims them.
TEST_F(ChannelLoaderTest, ARowIsTheTrimmedInfoWithTheUsersRelationToIt) {
  listened_ = {"ch1"};
  auto info = Channel("  ch1\n", " News ", "alice");
  info->avatar = " https://a/x.png ";
  info->channelDescription = " daily ";
  info->status = 3;
  info->updatedAt = 1700;

  // Nobody signed in: no channel is owned.
  auto row = bridge_->makeChannelItem(*info);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->isOwned);

  SignIn("alice");
  row = bridge_->makeChannelItem(*info);
  ASSERT_TRUE(row);
  // The whole row is compared, so a field left unset here must also have its default value in the
  // row that the bridge makes.
  QuorvelChannelItem want;
  want.channelId = "ch1";
  want.name = "News";
  want.avatarURL = "https://a/x.png";
  want.channelDescription = "daily";
  want.ownerUserId = "alice";
  want.status = 3;
  want.updatedAt = 1700;
  want.isListened = true;
  want.isOwned = true;
  EXPECT_EQ(*row, want);

  // Ownership compares the owner as stored; a blank avatar is none.
  info->ownerUserId = "alice ";
  info->avatar = "  ";
  row = bridge_->makeChannelItem(*info);
  // "alice " with its trailing blank does not match the signed-in "alice", although the row's own
  // owner field is trimmed to the same text.
  EXPECT_FALSE(row->isOwned);
  EXPECT_EQ(row->ownerUserId, "alice");
  EXPECT_FALSE(row->avatarURL);

  // An absent id and one that is blank after trimming are treated alike: there is no row, since
  // nothing could be opened from it.
  EXPECT_FALSE(bridge_->makeChannelItem(*Channel(std::nullopt, "x")));
  EXPECT_FALSE(bridge_->makeChannelItem(*Channel("\n", "x")));
  // Without the IM service nothing is followed.
  bridge_->setCatalog({});
  // The row itself must still be made without a catalog; only the followed flag falls back to
  // false.
  EXPECT_FALSE(bridge_->makeChannelItem(*Channel("ch1", "x"))->isListened);
  EXPECT_TRUE(bridge_->loadChannels(true).empty());
}

// The completion runs inside deliverChannelItem: the results are compared without running the main
// queue first.
TEST_F(ChannelLoaderTest, ACreatedChannelIsOneRowOrALocalFailure) {
  std::vector<std::string> results;
  auto record = [&results](Bridge::LoadResult<QuorvelChannelItem> r) {
    results.push_back(Describe(r));
    // The id is added for a success only, so a failure that carried a value by mistake would show
    // up as a longer string.
    if (const auto& row = r.value) results.back() += " " + row->channelId;
  };
  Bridge::deliverChannelItem(bridge_, Channel("new", "New"), record);
  Bridge::deliverChannelItem(bridge_, nullptr, record);
  Bridge::deliverChannelItem(bridge_, Channel("", "New"), record);
  // Nothing keeps the new bridge but this weak pointer, so it has expired by the next statement. A
  // good channel then still ends in failure -1.
  std::weak_ptr<Bridge> gone = MakeBridge(nullptr);
  Bridge::deliverChannelItem(gone, Channel("new", "New"), record);
  EXPECT_EQ(results,
            (std::vector<std::string>{"success new", "failure -1", "failure -1", "failure -1"}));
}

TEST_F(ChannelLoaderTest, ChatroomCardsComeFromTheServersAnswer) {
  std::vector<std::string> asked;
  // Hold the callbacks of the latest request, so each load must be answered before the next one
  // replaces them.
  Bridge::Catalog::ChatroomSuccess success;
  Bridge::Catalog::ErrorBlock error;
  Bridge::Catalog c;
  c.getChatroomInfo = [&](const std::string& id, int64_t updatedAt,
                          Bridge::Catalog::ChatroomSuccess s, Bridge::Catalog::ErrorBlock e) {
    // Logs the time next to the id, which shows whether the caller's updatedAt reaches the service
    // unchanged, as 1234 does for the first load.
    asked.push_back(id + " " + std::to_string(updatedAt));
    success = std::move(s);
    error = std::move(e);
  };
  bridge_->setCatalog(c);
  std::vector<std::string> results;
  auto record = [&results](Bridge::LoadResult<QuorvelChatroomItem> r) {
    results.push_back(Describe(r));
    if (const auto& row = r.value) {
      results.back() +=
          " " + row->chatroomId + " " + row->title + " " + std::to_string(row->memberCount);
    }
  };

  bridge_->loadChatroom("room", 1234, record);
  auto info = std::make_shared<QuorvelChatroomInfo>();
  info->chatroomId = "room";
  info->title = "Lobby";
  info->memberCount = 12;
  success(info);

  bridge_->loadChatroom("room", 0, record);
  // An answer without a chatroom id and a null answer both count as local failures with -1, while
  // an error from the service keeps its own code, here -100002.
  success(std::make_shared<QuorvelChatroomInfo>());  // no chatroom id
  bridge_->loadChatroom("room", 0, record);
  success(nullptr);
  bridge_->loadChatroom("room", 0, record);
  error(-100002);

  // After a join: the card afresh, with no time of its own.
  Bridge::reloadChatroom(bridge_, "joined", record);
  // The answer says "room" though "joined" was asked for, and the expected card says "room": its
  // id is taken from the answer.
  success(info);
  std::weak_ptr<Bridge> gone = MakeBridge(nullptr);
  // Completes with -1 and adds no sixth entry to asked, so a bridge that is gone does not reach
  // the service.
  Bridge::reloadChatroom(gone, "joined", record);

  EXPECT_EQ(asked,
            (std::vector<std::string>{"room 1234", "room 0", "room 0", "room 0", "joined 0"}));
  EXPECT_EQ(results,
            (std::vector<std::string>{"success room Lobby 12", "failure -1", "failure -1",
                                      "failure -100002", "success room Lobby 12", "failure -1"}));

  // Without the IM service the card fails at once.
  bridge_->setCatalog({});
  bridge_->loadChatroom("room", 0, record);
  EXPECT_EQ(results.back(), "failure -1");
  // Six completions from before plus this one, so the load without a service completes once and
  // not twice.
  EXPECT_EQ(results.size(), 7u);
}

TEST_F(ChannelLoaderTest, GroupHitsSayWhatMatched) {
  // Member names are shown for match type 1 if at least one is left after trimming: " m1 ", "" and
  // "m2" become "m1、m2". The other cases fall back to the trimmed group id: another match type,
  // names that are all blank, or no names.
  struct Case {
    int64_t matchType;
    std::optional<std::vector<std::string>> members;
    const char* preview;
  } cases[] = {
      {1, std::vector<std::string>{" m1 ", "", "m2"}, "成员：m1、m2"},
      {0, std::vector<std::string>{"m1", "m2"}, "群组 ID · g1"},
      {1, std::vector<std::string>{" ", "\n"}, "群组 ID · g1"},
      {2, std::nullopt, "群组 ID · g1"},
  };
  for (const Case& c : cases) {
    auto row = Bridge::formatGroupSearchHit(*Hit(" g1 ", "Team", c.matchType, c.members));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->preview, c.preview);
    EXPECT_EQ(row->targetId, "g1");
    EXPECT_EQ(row->conversationType, 1);
  }
  // A blank group name leaves the id as the title, whereas a blank id or a hit with no group info
  // gives no row at all.
  EXPECT_EQ(Bridge::formatGroupSearchHit(*Hit("g1", " ", 0, std::nullopt))->title, "g1");
  EXPECT_FALSE(Bridge::formatGroupSearchHit(*Hit("  ", "Team", 0, std::nullopt)));
  EXPECT_FALSE(Bridge::formatGroupSearchHit(QuorvelGroupSearchInfo()));
}

// Trimming touches the ends only: "  te am " is sent as "te am", with the inner blank kept. A
// blank keyword gives an empty list without a call to the service.
TEST_F(ChannelLoaderTest, TheGroupSearchAsksWithTheTrimmedKeywordAndKeepsTheServicesOrder) {
  std::vector<std::string> asked;
  Bridge::Catalog c;
  c.searchGroups = [&asked](const std::string& keyword) {
    asked.push_back(keyword);
    // Four hits, of which the one with an empty id and the null one are skipped. "Zeta" stands
    // before "Alpha", so sorting the rows by title would fail the test.
    return std::vector<std::shared_ptr<QuorvelGroupSearchInfo>>{
        Hit("g2", "Zeta", 0, std::nullopt), Hit("", "no id", 0, std::nullopt), nullptr,
        Hit("g1", "Alpha", 0, std::nullopt)};
  };
  bridge_->setCatalog(c);

  EXPECT_TRUE(bridge_->searchGroups(" \n ").empty());
  EXPECT_TRUE(asked.empty());
  const auto rows = bridge_->searchGroups("  te am ");
  EXPECT_EQ(asked, (std::vector<std::string>{"te am"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].targetId, "g2");
  EXPECT_EQ(rows[1].targetId, "g1");
}

// The channel search answers on the core's thread; the rows are made on the
// main queue, in the answer's order.
class ChannelLoaderThreads : public ChannelLoaderTest {};

TEST_F(ChannelLoaderThreads, SearchResultsFromTheCoresThreadBecomeRowsOnTheMainQueue) {
  SignIn("alice");
  std::vector<ChannelRows> delivered;
  bool onMain = false;
  auto record = [&](Bridge::LoadResult<ChannelRows> r) {
    // Noted while the completion runs, since the question is which queue it was called on.
    onMain = platform::dispatch::MainQueue().IsCurrent();
    // value() throws if the result holds no list, so a failure cannot pass for an empty answer.
    delivered.push_back(std::move(r.value).value());
  };
  std::vector<std::shared_ptr<QuorvelChannelInfo>> answer = {
      Channel("X", "x", "alice"), nullptr, Channel("", "dropped"), Channel("Y", "y")};
  std::thread core([&] { Bridge::deliverChannelSearchResults(bridge_, answer, record); });
  core.join();
  // The delivering call has returned once the thread is joined, so an empty list here shows that
  // it queued the work and did not run it on the core's thread.
  EXPECT_TRUE(delivered.empty());
  main_.RunUntilIdle();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(Ids(delivered[0]), (std::vector<std::string>{"X", "Y"}));
  // "X" belongs to the signed-in "alice", so the relation to the user is worked out for rows of a
  // search as well.
  EXPECT_TRUE(delivered[0][0].isOwned);

  // An absent answer, or a bridge that went away, gives an empty list.
  std::weak_ptr<Bridge> gone = MakeBridge(nullptr);
  std::thread late([&] {
    Bridge::deliverChannelSearchResults(bridge_, std::nullopt, record);
    Bridge::deliverChannelSearchResults(gone, answer, record);
  });
  late.join();
  main_.RunUntilIdle();
  // One delivery from the first answer and two from this thread; both late ones succeed with an
  // empty list and do not fail.
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_TRUE(delivered[1].empty());
  EXPECT_TRUE(delivered[2].empty());
}

}  // namespace

namespace {

// User name and avatar are absent unless given, which differs from a blank such as " " that a test
// passes to check trimming.
std::shared_ptr<QuorvelUserInfo> Found(std::optional<std::string> id,
                                       std::optional<std::string> nickname,
                                       std::optional<std::string> username = {},
                                       std::optional<std::string> avatar = {}) {
  auto u = std::make_shared<QuorvelUserInfo>();
  u->userId = std::move(id);
  u->nickname = std::move(nickname);
  u->username = std::move(username);
  u->avatar = std::move(avatar);
  return u;
}

// Found users against the stored profiles of a directory.
class UserSearchTest : public qtest::NativeIMBridgeLoaderTest {
 protected:
  // The catalog holds nothing but the friend check, so the names and avatars in the rows can come
  // only from the answer or from dir_.
  void SetUp() override {
    NativeIMBridgeLoaderTest::SetUp();
    bridge_->setDirectory(dir_.directory());
    Bridge::Catalog c;
    c.isMyFriend = [](const std::string& id) { return id == "friend"; };
    bridge_->setCatalog(std::move(c));
  }

  FakeBridgeDirectory dir_;
};

TEST_F(UserSearchTest, RowsTakeTheAnswersNamesThenTheStoredOnes) {
  dir_.users["u1"] = FakeBridgeDirectory::User("Stored", "stored_user", {}, " s.png ");
  dir_.users["u2"] = FakeBridgeDirectory::User("u2", "u2name");
  dir_.aliases[{"u4", ""}] = "Four";

  // Each case pairs a found user with the full row expected. "u3" has no name anywhere and shows
  // its id. The nickname "你" of "u4" is passed over as a name, so the alias "Four" is used.
  struct Case {
    std::shared_ptr<QuorvelUserInfo> found;
    QuorvelUserSearchItem row;
  } cases[] = {
      // The answer's nickname only repeats the id: the stored nickname.
      {Found(" u1 ", "u1", " ", std::nullopt), {"u1", "Stored", "stored_user", "s.png", false}},
      // Neither nickname helps: the answer's user name comes before the stored one.
      {Found("u2", " u2 ", "found_name", " f.png "),
       {"u2", "found_name", "found_name", "f.png", false}},
      {Found("friend", "Pal"), {"friend", "Pal", "", std::nullopt, true}},
      {Found("u3", std::nullopt), {"u3", "u3", "", std::nullopt, false}},
      {Found("u4", "你"), {"u4", "Four", "", std::nullopt, false}},
  };
  for (const Case& c : cases) {
    const auto row = bridge_->makeUserSearchItem(*c.found);
    // The id is streamed into the message so that a failure in the loop tells which case it was.
    ASSERT_TRUE(row) << *c.found->userId;
    EXPECT_EQ(*row, c.row) << *c.found->userId;
  }
  EXPECT_FALSE(bridge_->makeUserSearchItem(*Found("  ", "x")));
  // The stored profiles are read with a refresh.
  for (const auto& [id, refresh] : dir_.userReads) EXPECT_TRUE(refresh) << id;
}

TEST_F(UserSearchTest, ResultsAndFailuresCompleteOnTheMainQueueAfterTheCall) {
  std::vector<std::string> results;
  auto record = [&results](Bridge::LoadResult<std::vector<QuorvelUserSearchItem>> r) {
    results.push_back(Describe(r));
    if (const auto& rows = r.value) {
      for (const auto& row : *rows) results.back() += " " + row.userId;
    }
  };
  // The null user and the one with an empty id are skipped, and the rest stay in the answer's
  // order: "b" before "a".
  Bridge::deliverUserSearchResults(bridge_,
                                   std::vector<std::shared_ptr<QuorvelUserInfo>>{
                                       Found("b", "B"), nullptr, Found("", "x"), Found("a", "A")},
                                   record);
  Bridge::deliverUserSearchResults(bridge_, std::nullopt, record);
  std::weak_ptr<Bridge> gone = MakeBridge(nullptr);
  Bridge::deliverUserSearchResults(
      gone, std::vector<std::shared_ptr<QuorvelUserInfo>>{Found("a", "A")}, record);
  Bridge::deliverUserSearchFailure(-100002, record);
  // Even on the test's own thread nothing completes inside the calls, so callers may rely on the
  // completion coming later.
  EXPECT_TRUE(results.empty());
  main_.RunUntilIdle();
  EXPECT_EQ(results,
            (std::vector<std::string>{"success b a", "success", "success", "failure -100002"}));
}

// The same fixture under a second suite name, so the filter *Threads.* picks out the tests that
// start threads.
class UserSearchThreads : public UserSearchTest {};

TEST_F(UserSearchThreads, AnAnswerOnTheCoresThreadIsTurnedIntoRowsOnTheMainQueue) {
  std::vector<std::string> ids;
  bool onMain = false;
  std::thread core([&] {
    Bridge::deliverUserSearchResults(bridge_,
                                     std::vector<std::shared_ptr<QuorvelUserInfo>>{Found("x", "X")},
                                     [&](Bridge::LoadResult<std::vector<QuorvelUserSearchItem>> r) {
                                       onMain = platform::dispatch::MainQueue().IsCurrent();
                                       for (const auto& row : r.value.value()) {
                                         ids.push_back(row.userId);
                                       }
                                     });
  });
  core.join();
  // No stored profile has been read by the time the core's thread ends, so the directory is left
  // to the main queue, where the rows are made.
  EXPECT_TRUE(dir_.userReads.empty());
  main_.RunUntilIdle();
  EXPECT_TRUE(onMain);
  EXPECT_EQ(ids, (std::vector<std::string>{"x"}));
}

}  // namespace

namespace {

TEST_F(ChannelLoaderTest, AJoinLoadsTheJoinedRoomsCardAfresh) {
  std::vector<std::string> asked;
  std::function<void()> joined;
  Bridge::Catalog::ErrorBlock refused;
  Bridge::Catalog c;
  // Keeps the two callbacks and does nothing else, so the test decides when a join succeeds or is
  // refused.
  c.joinChatroom = [&](const std::string& id, std::function<void()> s,
                       Bridge::Catalog::ErrorBlock e) {
    asked.push_back("join " + id);
    joined = std::move(s);
    refused = std::move(e);
  };
  c.getChatroomInfo = [&](const std::string& id, int64_t updatedAt,
                          Bridge::Catalog::ChatroomSuccess s, Bridge::Catalog::ErrorBlock) {
    asked.push_back("info " + id + " " + std::to_string(updatedAt));
    auto info = std::make_shared<QuorvelChatroomInfo>();
    info->chatroomId = id;
    // Answers within the call, so joined() has already recorded the finished card when it returns.
    s(info);
  };
  bridge_->setCatalog(c);
  std::vector<std::string> results;
  auto record = [&results](Bridge::LoadResult<QuorvelChatroomItem> r) {
    results.push_back(Describe(r));
    if (const auto& row = r.value) results.back() += " " + row->chatroomId;
  };

  bridge_->joinChatroom(" room\n", record);
  joined();
  bridge_->joinChatroom("busy", record);
  refused(-100002);
  // A blank id fails from a task of its own, without asking the service.
  bridge_->joinChatroom("  ", record);
  // Still two results after three joins: the blank id has not completed yet and does so when the
  // queue runs.
  EXPECT_EQ(results.size(), 2u);
  main_.RunUntilIdle();
  // The id is trimmed before the join, and the card is asked for after it with time 0. The refused
  // "busy" has no "info" entry, so a refusal ends the request there.
  EXPECT_EQ(asked, (std::vector<std::string>{"join room", "info room 0", "join busy"}));
  EXPECT_EQ(results, (std::vector<std::string>{"success room", "failure -100002", "failure -1"}));

  bridge_->setCatalog({});
  bridge_->joinChatroom("room", record);
  main_.RunUntilIdle();
  EXPECT_EQ(results.back(), "failure -1");
}

TEST_F(ChannelLoaderTest, AJoinThatSucceedsAfterTheBridgeIsGoneStillCompletesOnce) {
  std::function<void()> joined;
  Bridge::Catalog c;
  c.joinChatroom = [&](const std::string&, std::function<void()> s, Bridge::Catalog::ErrorBlock) {
    joined = std::move(s);
  };
  // A success callback that kept the bridge alive would get as far as asking for the card and fail
  // the test here.
  c.getChatroomInfo = [](const std::string&, int64_t, Bridge::Catalog::ChatroomSuccess,
                         Bridge::Catalog::ErrorBlock) { ADD_FAILURE() << "no bridge to ask"; };
  bridge_->setCatalog(c);
  std::vector<std::string> results;
  bridge_->joinChatroom("room", [&results](Bridge::LoadResult<QuorvelChatroomItem> r) {
    results.push_back(Describe(r));
  });
  // Calling an empty std::function throws, so the test stops here if the join was not passed on.
  ASSERT_TRUE(joined);
  // Dropped between the request and its answer, so the callback has to notice that the bridge is
  // gone and still complete, once, with -1.
  bridge_.reset();
  joined();
  main_.RunUntilIdle();
  EXPECT_EQ(results, (std::vector<std::string>{"failure -1"}));
}

}  // namespace
