/*
 * Checks the store's channel and chatroom operations against recorded IM and bridge calls. A test
 * calls the store, answers the recorded call by hand, and uses run() to let the task that delivers
 * the result take place; the checks made before run() show that nothing is delivered inside the
 * answer. Channel changes should also reload the list from the bridge and post once, but only when
 * they succeed.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using Result = QuorvelIMResult<QuorvelNothing>;
using Chatroom = QuorvelIMResult<QuorvelChatroomItem>;

// Id and name are the same, so lists can be compared as a whole with one built from ids.
QuorvelChannelItem Channel(const std::string& id) {
  QuorvelChannelItem item;
  item.channelId = id;
  item.name = id;
  return item;
}

class ChannelsTest : public StoreOnVirtualClockTest {
 protected:
  // Runs after the base fixture is built, so posts made during its setup are not counted.
  ChannelsTest() { posts_ = 0; }
};

TEST_F(ChannelsTest, ChangesReloadTheListOnlyOnSuccess) {
  deps_.bridge->channels = {Channel("c1")};
  std::vector<std::optional<int64_t>> results;
  auto keep = [&](Result r) {
    results.push_back(r.ok() ? std::nullopt : std::optional<int64_t>(r.error->code));
  };
  store().modifyChannelInfo("c1", 0, "Name", keep);
  // The bridge already offers c1, so the list staying empty shows that a failure skips the reload.
  deps_.im.log.last("modifyChannelInfo")->fail(4);
  run();
  EXPECT_TRUE(store().channels.get().empty());
  EXPECT_EQ(posts_, 0);

  store().destroyChannel("c1", keep);
  deps_.im.log.last("destroyChannel")->succeed({});
  // The one result is the earlier failure, 4; the success is not there until run().
  EXPECT_TRUE(results.size() == 1u) << "the completion waits for its task";
  run();
  EXPECT_EQ(store().channels.get(), (std::vector<QuorvelChannelItem>{Channel("c1")}));
  EXPECT_EQ(posts_, 1);
  EXPECT_EQ(results, (std::vector<std::optional<int64_t>>{4, std::nullopt}));
}

TEST_F(ChannelsTest, CreatedChannelComesBackAfterTheReload) {
  std::optional<QuorvelIMResult<std::optional<QuorvelChannelItem>>> created;
  store().createChannel("News", "Daily", 1, [&](auto r) { created = r; });
  RecordedCall* call = deps_.im.log.last("createChannel");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(1), "") << "no avatar";
  EXPECT_EQ(call->arg<int32_t>(2), 1);
  auto info = std::make_shared<QuorvelChannelInfo>();
  info->channelId = "c9";
  // Set before the answer is processed, because the reload reads the list from the bridge.
  deps_.bridge->channels = {Channel("c9")};
  call->succeed(info);
  run();
  ASSERT_TRUE(created && created->ok());
  ASSERT_TRUE(*created->value);
  EXPECT_EQ((*created->value)->channelId, "c9");
  EXPECT_EQ(store().channels.get().size(), 1u);

  deps_.bridge->im = nullptr;
  created.reset();
  store().createChannel("News", "", 0, [&](auto r) { created = r; });
  run();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->error->code, -1);
}

TEST_F(ChannelsTest, AChannelMadeWithoutUsableDetailsIsStillReportedAsCreated) {
  std::optional<QuorvelIMResult<std::optional<QuorvelChannelItem>>> created;
  store().createChannel("News", "", 0, [&](auto r) { created = r; });
  deps_.bridge->channels = {Channel("c9")};
  // A null answer gives the bridge nothing to make an item from, yet the server has made the
  // channel: the result is a success without an item, and the reload supplies the entry.
  deps_.im.log.last("createChannel")->succeed(std::shared_ptr<QuorvelChannelInfo>());
  run();
  ASSERT_TRUE(created && created->ok()) << "a failure would invite a second channel";
  EXPECT_FALSE(*created->value);
  EXPECT_EQ(store().channels.get(), (std::vector<QuorvelChannelItem>{Channel("c9")}))
      << "the list shows the new channel";
  EXPECT_EQ(posts_, 1);
}

TEST_F(ChannelsTest, SearchSkipsBlankKeywordsAndTrimsOthers) {
  std::optional<QuorvelIMResult<std::vector<QuorvelChannelItem>>> found;
  store().searchChannels("  ", [&](auto r) { found = r; });
  run();
  ASSERT_TRUE(found && found->ok());
  EXPECT_TRUE(found->value->empty());
  EXPECT_EQ(deps_.im.log.count("searchChannel"), 0u);
  store().searchChannels(" tech ", [&](auto r) { found = r; });
  ASSERT_NE(deps_.im.log.last("searchChannel"), nullptr);
  EXPECT_EQ(deps_.im.log.last("searchChannel")->arg<std::string>(0), "tech");
}

TEST_F(ChannelsTest, ChatroomIdsAreTrimmedToJoinButNotToQuit) {
  std::optional<Chatroom> joined;
  store().joinChatroom("  ", [&](Chatroom r) { joined = r; });
  run();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->error->code, -1);
  // Neither log shows a join, so the blank id was refused before any call.
  EXPECT_EQ(deps_.bridge->log.count("joinChatroom"), 0u);
  EXPECT_EQ(deps_.im.log.count("joinChatroom"), 0u);

  joined.reset();
  store().joinChatroom(" r1 ", [&](Chatroom r) { joined = r; });
  // Joining is recorded by the bridge, quitting by the IM service, hence the two logs.
  RecordedCall* join = deps_.bridge->log.last("joinChatroom");
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->arg<std::string>(0), "r1");
  QuorvelChatroomItem room;
  room.chatroomId = "r1";
  join->succeed(room);
  EXPECT_FALSE(joined) << "delivered in a task";
  run();
  ASSERT_TRUE(joined && joined->ok());
  EXPECT_EQ(joined->value->chatroomId, "r1");

  std::optional<Result> quit;
  store().quitChatroom(" r1 ", [&](Result r) { quit = r; });
  ASSERT_NE(deps_.im.log.last("quitChatroom"), nullptr);
  EXPECT_EQ(deps_.im.log.last("quitChatroom")->arg<std::string>(0), " r1 ");
}

}  // namespace
