/*
 * Drives the global search screen through a UI driver, with a bridge filled by hand and the remote
 * calls recorded in a log. A test opens the screen over chosen conversations and contacts, types a
 * text, advances the clock past the search wait, then answers the recorded calls itself and
 * compares the row ids in order. Rows from the store appear as soon as the text is typed, remote
 * ones when a call is answered. A recorded call can therefore be fetched and answered once the
 * wait has run out, not before.
 */
#include "Quorvel/ConversationList/MainSearchViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/ConversationList/ConversationListTestSession.h"
#include "Quorvel/ConversationList/QuorvelSearchResultCell.h"
#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "gtest/gtest.h"

namespace {

using namespace platform::uikit;
using MainSearchScreen = MainSearchViewController;
using Kind = MainSearchScreen::SearchResult::Kind;

std::shared_ptr<QuorvelUserInfo> User(const std::string& id, const std::string& nickname,
                                      const std::string& username = "") {
  auto user = std::make_shared<QuorvelUserInfo>();
  user->userId = id;
  user->nickname = nickname;
  user->username = username;
  return user;
}

std::shared_ptr<QuorvelChannelInfo> Channel(const std::string& id, const std::string& name,
                                            const std::string& description = "") {
  auto channel = std::make_shared<QuorvelChannelInfo>();
  channel->channelId = id;
  channel->name = name;
  channel->channelDescription = description;
  return channel;
}

// The search screen shown on its own, as the list's search controller
// would show it, with what it hands back recorded.
class MainSearchTest : public ConversationListTestSession {
 protected:
  // The bridge is filled before the store reloads, so the screen is built over a store that
  // already holds the rows. A test that needs group results or display names sets them on the
  // bridge before calling this.
  void open(std::vector<QuorvelConversationItem> conversations,
            std::vector<QuorvelContactItem> contacts) {
    deps_.bridge->conversations = std::move(conversations);
    deps_.bridge->contacts = std::move(contacts);
    storeReloads();
    // The callbacks record what they receive: a chosen conversation lands in selected_, the other
    // three in actions_ as strings, so the order of taps can be compared in one go.
    screen_ = std::make_shared<MainSearchScreen>(
        store_, [this](const QuorvelConversationItem& item) { selected_.push_back(item); },
        [this] { actions_.push_back("addFriend"); }, [this] { actions_.push_back("createGroup"); },
        [this](const QuorvelChannelItem& channel) {
          actions_.push_back("channel:" + channel.channelId);
        });
    show(screen_);
  }
  // As the list does on every change of the bar's text.
  void type(const std::string& text) {
    screen_->query = text;
    screen_->updateSearch(text);
    driver_.pump();
  }
  // Flattens the rows to ids, so one comparison covers both content and order. A conversation
  // reads as its type and target, such as "0:bob"; people and channels without one carry a "user:"
  // or "channel:" prefix.
  std::vector<std::string> rowIds() const {
    std::vector<std::string> ids;
    for (const auto& row : screen_->results()) ids.push_back(row.rowId());
    return ids;
  }
  size_t calls(const std::string& name) const { return deps_.im.log.count(name); }
  RecordedCall* lastCall(const std::string& name) { return deps_.im.log.last(name); }
  std::string emptyTitle() const { return screen_->emptyView()->titleLabel()->text(); }

  std::shared_ptr<MainSearchScreen> screen_;
  std::vector<QuorvelConversationItem> selected_;
  std::vector<std::string> actions_;
};

// Alice is in the store, yet an empty text gives no rows: it matches nothing rather than
// everything.
TEST_F(MainSearchTest, AnEmptyTextShowsThePromptCardAndSearchesNothingRemotely) {
  open({Conversation(0, "alice", "Alice")}, {});
  type("");
  EXPECT_TRUE(screen_->results().empty());
  EXPECT_TRUE(driver_.exists("mainSearch.emptyState"));
  EXPECT_EQ(emptyTitle(), "输入关键词搜索");
  EXPECT_EQ(driver_.text("mainSearch.primaryAction"), "添加好友");
  EXPECT_EQ(driver_.text("mainSearch.secondaryAction"), "发起群聊");
  ASSERT_TRUE(driver_.tap("mainSearch.primaryAction"));
  ASSERT_TRUE(driver_.tap("mainSearch.secondaryAction"));
  EXPECT_EQ(actions_, (std::vector<std::string>{"addFriend", "createGroup"}));
  // A full second is well past the wait used in the other tests, so a search that was merely
  // delayed would show up in the counts.
  driver_.advance(1);
  EXPECT_EQ(calls("searchUser"), 0u);
  EXPECT_EQ(calls("searchChannel"), 0u);
  EXPECT_FALSE(screen_->isRemoteSearchInFlight());
}

// The second text restarts the wait. "ab" comes at 0.2 s, so at 0.49 s "a" is long overdue but
// nothing has been sent; at 0.51 s, 0.31 s after "ab", one search goes out.
TEST_F(MainSearchTest, TypingWithinTheWaitSearchesRemotelyOnceForTheLastText) {
  open({}, {});
  type("a");
  driver_.advance(0.2);
  type("ab");
  driver_.advance(0.29);
  EXPECT_EQ(calls("searchUser"), 0u);
  // The searching title already shows during the wait, before a call has been made.
  EXPECT_EQ(emptyTitle(), "正在搜索…");
  driver_.advance(0.02);
  ASSERT_EQ(calls("searchUser"), 1u);
  ASSERT_EQ(calls("searchChannel"), 1u);
  EXPECT_EQ(lastCall("searchUser")->arg<std::string>(0), "ab");
  EXPECT_EQ(lastCall("searchUser")->arg<int32_t>(1), 0);
  EXPECT_EQ(lastCall("searchUser")->arg<int32_t>(2), 0);
  EXPECT_EQ(lastCall("searchChannel")->arg<std::string>(0), "ab");
  // One count for the user call and one for the channel call; a failure lowers it just as an
  // answer does.
  EXPECT_EQ(screen_->remoteSearchRemaining(), 2);

  // Both fail: the search settles on no result.
  lastCall("searchUser")->fail(9);
  driver_.pump();
  // One failure does not end the search, as the channel call may still bring rows.
  EXPECT_EQ(emptyTitle(), "正在搜索…");
  lastCall("searchChannel")->fail(9);
  driver_.pump();
  EXPECT_EQ(screen_->remoteSearchRemaining(), 0);
  EXPECT_FALSE(screen_->isRemoteSearchInFlight());
  EXPECT_EQ(emptyTitle(), "没有找到结果");
  EXPECT_TRUE(driver_.exists("mainSearch.emptyState"));
}

TEST_F(MainSearchTest, AnAnswerOfAnOlderGenerationChangesNothing) {
  open({}, {});
  type("ab");
  driver_.advance(0.3);
  RecordedCall* oldUsers = lastCall("searchUser");
  RecordedCall* oldChannels = lastCall("searchChannel");
  ASSERT_NE(oldUsers, nullptr);
  ASSERT_NE(oldChannels, nullptr);
  type("abc");
  // Taken after "abc" is typed, so the check below shows that the stale answers did not move the
  // generation on.
  const int64_t generation = screen_->searchGeneration();
  oldUsers->succeed(std::vector<std::shared_ptr<QuorvelUserInfo>>{User("late", "Late")});
  oldChannels->succeed(std::vector<std::shared_ptr<QuorvelChannelInfo>>{Channel("c", "C")});
  driver_.pump();
  EXPECT_TRUE(screen_->results().empty());
  // Still 2 although the calls for "abc" have not gone out: the count is set when the text
  // changes, not when the wait ends.
  EXPECT_EQ(screen_->remoteSearchRemaining(), 2);
  EXPECT_TRUE(screen_->isRemoteSearchInFlight());
  EXPECT_EQ(screen_->searchGeneration(), generation);

  // Nor does one for a text emptied since.
  driver_.advance(0.3);
  // This is the call for "abc", which the wait just above let out.
  RecordedCall* users = lastCall("searchUser");
  type("");
  users->succeed(std::vector<std::shared_ptr<QuorvelUserInfo>>{User("late", "Late")});
  driver_.pump();
  EXPECT_TRUE(screen_->results().empty());
  EXPECT_EQ(emptyTitle(), "输入关键词搜索");

  // Nor one for the same text typed again since: its text matches, its
  // generation does not. The answer of the newer search is what shows.
  type("ab");
  driver_.advance(0.3);
  RecordedCall* earlier = lastCall("searchUser");
  // No time passes between these two texts, so "abc" is replaced before its search is sent.
  type("abc");
  type("ab");
  earlier->succeed(std::vector<std::shared_ptr<QuorvelUserInfo>>{User("late", "Late")});
  driver_.pump();
  EXPECT_TRUE(screen_->results().empty());
  EXPECT_EQ(screen_->remoteSearchRemaining(), 2);
  driver_.advance(0.3);
  RecordedCall* newer = lastCall("searchUser");
  // A different entry in the log proves that retyping "ab" sent a new call instead of reusing the
  // earlier one.
  ASSERT_NE(newer, earlier);
  newer->succeed(std::vector<std::shared_ptr<QuorvelUserInfo>>{User("fresh", "Fresh")});
  driver_.pump();
  ASSERT_EQ(screen_->results().size(), 1u);
  // The channel call of this search is still unanswered, yet the user row already shows.
  EXPECT_EQ(screen_->remoteSearchRemaining(), 1);
}

// Covers row order and the dropping of duplicates. Typing "o" matches Bob and Otto by name but not
// Zed. Neither g-team nor ch-news gets a row, though their titles hold no "o" and they are not on
// show: an existing conversation is enough to leave out the group or channel found for it.
TEST_F(MainSearchTest, LocalRowsComeFirstAndRemoteRowsSkipWhatIsAlreadyShown) {
  QuorvelConversationItem withBob = Conversation(0, "bob", "Bob", "see you");
  QuorvelConversationItem channelTalk = Conversation(3, "ch-news", "News");
  // Group results are keyed by the typed text, so they turn up for "o" alone.
  deps_.bridge->groupSearchResults["o"] = {Conversation(1, "g-team", "Team", "成员：Bob"),
                                           Conversation(1, "g-solo", "Solo")};
  QuorvelConversationItem team = Conversation(1, "g-team", "Team");
  open({withBob, channelTalk, team},
       {Contact("bob", "Bob"), Contact("otto", "Otto"), Contact("zed", "Zed")});
  type("o");
  // Bob is found as his conversation, the team group as its conversation.
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"0:bob", "user:otto", "1:g-solo"}));
  driver_.advance(0.3);
  lastCall("searchChannel")
      ->succeed(std::vector<std::shared_ptr<QuorvelChannelInfo>>{
          // The empty name and description of ch-new exercise the fallbacks checked below: the id
          // as title and a fixed text as subtitle.
          Channel("ch-news", "News"), Channel("ch-new", "", ""), Channel("ch-art", "Art", "画")});
  driver_.pump();
  lastCall("searchUser")
      ->succeed(std::vector<std::shared_ptr<QuorvelUserInfo>>{
          // Otto and Bob are already on show and are dropped; the other three are added in the
          // order of the answer.
          User("otto", "Otto"), User("bob", "Bob"), User("zed", "Zed", "zeddy"),
          User("olga", "Olga"), User("oscar", "Oscar", "oscar")});
  driver_.pump();
  // Channels answered first and stand first; Zed's contact row did not
  // match, so he comes back as a user.
  EXPECT_EQ(rowIds(),
            (std::vector<std::string>{"0:bob", "user:otto", "1:g-solo", "channel:ch-new",
                                      "channel:ch-art", "user:zed", "user:olga", "user:oscar"}));
  const auto& rows = screen_->results();
  EXPECT_EQ(rows[0].subtitle(), "see you");
  EXPECT_EQ(rows[3].title(), "ch-new");
  EXPECT_EQ(rows[3].subtitle(), "公开频道");
  EXPECT_EQ(rows[4].subtitle(), "画");
  EXPECT_EQ(rows[5].subtitle(), "zed · zeddy");
  EXPECT_EQ(rows[6].subtitle(), "olga");
  EXPECT_EQ(rows[7].subtitle(), "oscar") << "a login name that is the id is not said twice";
  EXPECT_FALSE(driver_.exists("mainSearch.emptyState"));
  EXPECT_TRUE(driver_.exists("mainSearchResult.channel:ch-art"));

  // A store change recomputes the local rows and puts users before channels.
  storeReloads();
  EXPECT_EQ(rowIds(),
            (std::vector<std::string>{"0:bob", "user:otto", "1:g-solo", "user:zed", "user:olga",
                                      "user:oscar", "channel:ch-new", "channel:ch-art"}));
  // Still 0: the reload rebuilds the rows from answers already held and starts no new search.
  EXPECT_EQ(screen_->remoteSearchRemaining(), 0);
}

// Otto and Olga have no conversation in the store, so choosing them yields one of type 0 made for
// the person, "0:otto" and "0:olga".
TEST_F(MainSearchTest, ChosenRowsGoBackAsConversationsOrChannels) {
  // Differs from the nickname "Olga" in the remote answer, to show that the bridge's display name
  // becomes the title of the conversation handed back.
  deps_.bridge->displayNames["olga"] = "奥尔加";
  open({Conversation(0, "bob", "Bob")}, {Contact("otto", "Otto")});
  type("o");
  driver_.advance(0.3);
  lastCall("searchUser")
      ->succeed(std::vector<std::shared_ptr<QuorvelUserInfo>>{User("olga", "Olga")});
  lastCall("searchChannel")
      ->succeed(std::vector<std::shared_ptr<QuorvelChannelInfo>>{Channel("ch-o", "Oh")});
  driver_.pump();
  ASSERT_EQ(rowIds(),
            (std::vector<std::string>{"0:bob", "user:otto", "user:olga", "channel:ch-o"}));
  // Taps run from top to bottom, so selected_ fills in row order; the fourth row is the channel
  // and goes to its own callback.
  for (int row = 0; row < 4; ++row) {
    ASSERT_TRUE(driver_.tapRow(MainSearchScreen::kTableIdentifier, {0, row}));
  }
  driver_.pump();
  ASSERT_EQ(selected_.size(), 3u);
  EXPECT_EQ(selected_[0].id(), "0:bob");
  EXPECT_EQ(selected_[1].id(), "0:otto");
  EXPECT_EQ(selected_[2].id(), "0:olga");
  EXPECT_EQ(selected_[2].title, "奥尔加");
  EXPECT_EQ(actions_, (std::vector<std::string>{"channel:ch-o"}));
}

// Keeps one picture with local, group and remote rows together and one of the prompt card. The
// checks ask just that a picture was produced; they do not compare its content.
TEST_F(MainSearchTest, Screenshot) {
  store_->onlineStatusByUserId.set({{"zhangsan", true}, {"zhangwei", false}});
  deps_.bridge->displayNames = {{"zhangsan", "张三"}, {"zhangwei", "张伟"}};
  deps_.bridge->groupSearchResults["张"] = {
      Conversation(1, "g-1", "张家亲友群", "成员：张三、张伟")};
  open({Conversation(0, "zhangsan", "张三", "明天下午三点开会 👍")},
       {Contact("zhangwei", "张伟"), Contact("lisi", "李四")});
  // A fixed size keeps the layout the same from run to run.
  driver_.resizeWindow(390, 640);
  type("张");
  driver_.advance(0.3);
  lastCall("searchUser")
      ->succeed(
          std::vector<std::shared_ptr<QuorvelUserInfo>>{User("zhang01", "小张", "xiaozhang")});
  lastCall("searchChannel")
      ->succeed(std::vector<std::shared_ptr<QuorvelChannelInfo>>{Channel("ch-zh", "张老师讲历史")});
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("global-search").empty());
  type("");
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("global-search-prompt").empty());
}

}  // namespace
