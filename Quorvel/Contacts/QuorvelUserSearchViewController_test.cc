/*
 * Drives the user search screen through typing, waiting, answering and choosing, on recording
 * fakes and a virtual clock. type() enters text, driver_.advance() lets the wait run out, and
 * answer() completes one recorded request, so each test decides in which order requests and
 * answers meet. The checks read the screen's own results and the cells found by their identifiers.
 */
#include "Quorvel/Contacts/QuorvelUserSearchViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Contacts/ContactsTestSession.h"

namespace {

using namespace platform::uikit;

class UserSearchScreenTest : public ContactsTestSession {
 protected:
  UserSearchScreenTest() {
    // A plain screen comes first, so that the search screen is pushed over something and can be
    // popped again.
    show(std::make_shared<UIViewController>());
    screen_ = std::make_shared<QuorvelUserSearchViewController>(store_);
    screen_->onSelect = [this](const QuorvelUserSearchItem& item) { chosen_.push_back(item); };
    push(screen_);
  }

  // Calls query() directly, so the tests do not depend on whether setting the text from code
  // reaches the updater. If it does, the second event carries the same keyword and is dropped.
  void type(const std::string& text) {
    screen_->searchController()->searchBar()->setText(text);
    screen_->query(text);
    driver_.pump();
  }
  std::vector<std::string> searchedKeywords() {
    std::vector<std::string> keywords;
    for (const RecordedCall& call : deps_.im.log.calls()) {
      if (call.name == "searchUser") keywords.push_back(call.arg<std::string>(0));
    }
    return keywords;
  }
  static std::shared_ptr<QuorvelUserInfo> Hit(const std::string& id, const std::string& nickname,
                                              const std::string& username) {
    auto info = std::make_shared<QuorvelUserInfo>();
    info->userId = id;
    info->nickname = nickname;
    info->username = username;
    return info;
  }
  // |call| counts from 0 among the searchUser calls alone: answer(1, ...) completes the second
  // search, however many other calls were recorded between. The name is tested first, so other
  // calls do not advance the counter.
  void answer(size_t call, std::vector<std::shared_ptr<QuorvelUserInfo>> hits) {
    size_t seen = 0;
    for (RecordedCall& c : deps_.im.log.calls()) {
      if (c.name == "searchUser" && seen++ == call) c.succeed(std::any(hits));
    }
    driver_.pump();
  }
  std::string emptyText() { return screen_->emptyLabel()->text(); }

  std::shared_ptr<QuorvelUserSearchViewController> screen_;
  std::vector<QuorvelUserSearchItem> chosen_;
};

TEST_F(UserSearchScreenTest, TypingWithinThePauseSearchesOnceForTheWholeKeyword) {
  EXPECT_EQ(screen_->title(), "搜索用户");
  EXPECT_EQ(emptyText(), QuorvelUserSearchViewController::kPromptText);
  type(" \n ");
  driver_.advance(1);
  EXPECT_TRUE(searchedKeywords().empty()) << "blanks search nothing";
  EXPECT_EQ(emptyText(), QuorvelUserSearchViewController::kPromptText);

  type("a");
  driver_.advance(0.2);
  type("ab");
  type("ab ");
  // The no-match text is already up during the wait: the keyword is set and there are no rows yet.
  EXPECT_EQ(emptyText(), QuorvelUserSearchViewController::kNoMatchText);
  // This is 0.49 s after "a" and 0.29 s after "ab". The search for "a" would have gone out by now
  // if its wait had not been cancelled.
  driver_.advance(0.29);
  EXPECT_TRUE(searchedKeywords().empty());
  driver_.advance(0.01);
  EXPECT_EQ(searchedKeywords(), std::vector<std::string>{"ab"});
  EXPECT_EQ(deps_.im.log.last("searchUser")->arg<int32_t>(1), 0);
}

TEST_F(UserSearchScreenTest, AnAnswerForAnOlderKeywordIsDropped) {
  type("a");
  driver_.advance(0.3);
  type("ab");
  driver_.advance(0.3);
  ASSERT_EQ(searchedKeywords(), (std::vector<std::string>{"a", "ab"}));
  // The first request is answered while "ab" is the current keyword, so its hit must not reach the
  // list.
  answer(0, {Hit("u1", "Ann", "ann")});
  EXPECT_TRUE(screen_->results().empty());
  EXPECT_FALSE(screen_->emptyLabel()->isHidden());
  answer(1, {Hit("u2", "Abby", "abby")});
  ASSERT_EQ(screen_->results().size(), 1u);
  EXPECT_TRUE(screen_->emptyLabel()->isHidden());
  EXPECT_TRUE(driver_.exists("userSearchResult.u2"));
}

TEST_F(UserSearchScreenTest, HitsAreRefinedWithWhatIsKnownLocally) {
  auto known = std::make_shared<QuorvelUserInfo>();
  known->userId = "u3";
  known->friendAlias = " 老王 ";
  known->username = "wang";
  // No web address: the test loads nothing.
  known->avatar = " avatar-w ";
  deps_.im.users["u3"] = known;
  deps_.bridge->displayNames["me"] = "你";
  type("u");
  // For u1 and u2 the server's nickname is just the id, which is skipped: u1 falls to its user
  // name, and u2 has nothing left but the id. For "me" the bridge's "你" is skipped as well.
  driver_.advance(0.3);
  // u4 has no user name, and the server put the id in its place.
  answer(0, {Hit("u1", "u1", "lee"), Hit("u2", "u2", ""), Hit("u3", "W", "w"), Hit("me", "", ""),
             Hit("u4", "", "u4")});
  const struct {
    const char* id;
    const char* title;
    const char* subtitle;
  } rows[] = {{"u1", "lee", "u1 · lee"},
              {"u2", "u2", "u2"},
              {"u3", "老王", "u3 · wang"},
              {"me", "me", "me"},
              {"u4", "u4", "u4"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    auto cell = std::dynamic_pointer_cast<QuorvelUserSearchCell>(
        driver_.find(std::string("userSearchResult.") + row.id));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), row.title);
    EXPECT_EQ(cell->subtitleLabel()->text(), row.subtitle);
    EXPECT_EQ(cell->stateLabel()->text(), "添加好友");
    EXPECT_EQ(cell->accessibilityLabel(), std::string(row.title) + "，" + row.id);
  }
  // Index 2 is u3, since the hits keep the order of the answer. The blanks around the local avatar
  // are trimmed off.
  EXPECT_EQ(screen_->results()[2].avatar, "avatar-w");

  // A later local name reaches the row with the next store change.
  known->friendAlias = "王哥";
  // The fake holds the same object as |known|, so the new alias is there for refined() to read
  // when the store reports a change.
  store_->postStateDidChange();
  driver_.pump();
  EXPECT_EQ(screen_->results()[2].nickname, "王哥");
}

TEST_F(UserSearchScreenTest, ChoosingAHitHandsItOverOnceAndCloses) {
  type("u");
  driver_.advance(0.3);
  answer(0, {Hit("u1", "Ann", "ann")});
  ASSERT_TRUE(driver_.tapRow("userSearchResults", {0, 0}));
  settle();
  ASSERT_EQ(chosen_.size(), 1u);
  EXPECT_EQ(chosen_[0].userId, "u1");
  // The fixture's own pointer keeps the screen alive after the pop, so the comparison is with a
  // live object.
  EXPECT_NE(navigation_->topViewController(), screen_);
}

}  // namespace
