/*
 * Drives the contact picker through the sheet that makeContactPickerSheet builds, presented over
 * an opener. The fixture's open puts the contacts in the store, builds and presents the sheet, and
 * waits for it to settle. The callback given to the sheet collects the picked user ids in picked_.
 * The tests read the rows back through the table, found by its accessibility identifier, and tell
 * whether the picker has closed by what the opener presents.
 */
#include "Quorvel/Conversation/Support/QuorvelContactPickerViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/PickerTestSession.h"
#include "Quorvel/Conversation/Support/QuorvelContactPickerCell.h"
#include "Quorvel/Conversation/Support/QuorvelPickerSheets.h"

namespace {

using namespace platform::uikit;

class ContactPickerTest : public PickerTestSession {
 protected:
  void open(std::vector<QuorvelContactItem> contacts) {
    // The store is filled first because the picker copies its contacts when its view loads;
    // contacts set after that would not reach the table.
    store_->contacts.set(std::move(contacts));
    showOpener();
    sheet_ = makeContactPickerSheet(
        store_, [this](const QuorvelContactItem& contact) { picked_.push_back(contact.userId); });
    // The cast is unchecked: it relies on the sheet having the contact picker as its top
    // controller.
    picker_ =
        std::static_pointer_cast<QuorvelContactPickerViewController>(sheet_->topViewController());
    opener_->present(sheet_, false);
    settle();
  }
  // Gives null when the table is not found or the cell is of another type, so tests that go on to
  // use the cell assert it first.
  std::shared_ptr<QuorvelContactPickerCell> row(int index) {
    auto table = std::dynamic_pointer_cast<UITableView>(driver_.find("contactPicker"));
    return table ? std::dynamic_pointer_cast<QuorvelContactPickerCell>(
                       table->cellForRowAt({0, index}))
                 : nullptr;
  }
  // The titles of the rows on screen.
  std::vector<std::string> titles() {
    std::vector<std::string> shown;
    for (const NSIndexPath& path : driver_.visibleRows("contactPicker")) {
      if (auto cell = row(path.row)) shown.push_back(cell->titleLabel->text());
    }
    return shown;
  }
  void search(const std::string& text) {
    picker_->searchController->searchBar()->setText(text);
    // Called directly, so that the filter runs without relying on setText to notify the updater.
    picker_->updateSearchResults(*picker_->searchController);
    driver_.pump();
  }

  std::shared_ptr<BaseNavigationController> sheet_;
  std::shared_ptr<QuorvelContactPickerViewController> picker_;
  std::vector<std::string> picked_;
};

TEST_F(ContactPickerTest, WithoutFriendsOneRowSaysSoAndCannotBePicked) {
  open({});
  EXPECT_EQ(picker_->navigationItem().title(), "选择联系人");
  EXPECT_EQ(picker_->searchController->searchBar()->placeholder(), "搜索联系人");
  ASSERT_EQ(titles(), (std::vector<std::string>{"暂无联系人"}));
  EXPECT_EQ(row(0)->subtitleLabel->text(), "添加好友后即可发送名片");
  EXPECT_FALSE(row(0)->avatarImageView->image());
  EXPECT_FALSE(row(0)->isUserInteractionEnabled());
  // The result of the tap is left unchecked, since the row takes no interaction. What counts is
  // that nothing was picked and the sheet is still presented.
  driver_.tapRow("contactPicker", {0, 0});
  settle();
  EXPECT_TRUE(picked_.empty());
  EXPECT_EQ(opener_->presentedViewController(), sheet_);
}

TEST_F(ContactPickerTest, SearchMatchesNameOrElseUserId) {
  open({Contact("u-amy", "amy lee"), Contact("bob", "Bob"), Contact("c-3", "张三")});
  struct Case {
    std::string text;
    std::vector<std::string> titles;
  };
  // The cases run one after another on the same open picker. The blank text comes after narrower
  // searches, so getting all three contacts back also shows that each search starts from the full
  // list.
  const std::vector<Case> cases = {
      {"AMY", {"amy lee"}},  // upper case finds lower case
      {"  bob  ", {"Bob"}},  // trimmed
      {"c-3", {"张三"}},     // by user id
      {"u-", {"amy lee"}},
      {"张", {"张三"}},
      {" \n ", {"amy lee", "Bob", "张三"}},  // blank: everybody, store order
      {"nobody", {"暂无联系人"}},            // no match: the placeholder row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search \"" + c.text + "\"");
    search(c.text);
    EXPECT_EQ(titles(), c.titles);
  }
}

TEST_F(ContactPickerTest, TheListIsTheStoresAtLoadTime) {
  open({Contact("amy", "Amy")});
  store_->contacts.set({Contact("amy", "Amy"), Contact("new", "New Friend")});
  store_->postStateDidChange();
  settle();
  // The empty search filters and reloads once more, so the new contact would show up here if the
  // picker had taken it from the store.
  search("");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Amy"}));
}

TEST_F(ContactPickerTest, APickGoesToTheOpenerThenThePickerCloses) {
  open({Contact("amy", "Amy"), Contact("bob", "Bob")});
  auto cell = row(1);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->subtitleLabel->text(), "bob");
  ASSERT_TRUE(driver_.tapRow("contactPicker", {0, 1}));
  // Lets the dismissal finish before the opener is asked what it presents.
  settle();
  EXPECT_EQ(picked_, (std::vector<std::string>{"bob"}));
  EXPECT_FALSE(opener_->presentedViewController());
}

TEST_F(ContactPickerTest, APickWithoutAHandlerStillClosesAndCloseChoosesNothing) {
  open({Contact("amy", "Amy")});
  // Takes away the handler that the sheet was made with, to show that closing does not depend on
  // it.
  picker_->onSelect = nullptr;
  ASSERT_TRUE(driver_.tapRow("contactPicker", {0, 0}));
  settle();
  EXPECT_FALSE(opener_->presentedViewController());

  // The fixture is used for a second round: open replaces the sheet and the picker. picked_ is not
  // cleared in between, so its being empty at the end covers both rounds.
  picker_.reset();
  open({Contact("amy", "Amy")});
  ASSERT_EQ(picker_->navigationItem().leftBarButtonItems().size(), 1u);
  const auto& close = picker_->navigationItem().leftBarButtonItems().front();
  EXPECT_EQ(close->accessibilityIdentifier(), "contactPickerClose");
  // Runs the action stored in the button instead of tapping it on screen.
  close->action()();
  settle();
  EXPECT_FALSE(opener_->presentedViewController());
  EXPECT_TRUE(picked_.empty());
}

TEST_F(ContactPickerTest, AnAvatarAddressOfSpacesShowsTheDefaultAndLoadsNothing) {
  QuorvelContactItem amy = Contact("amy", "Amy");
  // Three spaces, not an empty address: the configured address coming back as "" shows that it was
  // trimmed. With no task started, the image has to be the default one for the user id.
  amy.avatarURL = "   ";
  open({amy});
  auto cell = row(0);
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->avatarTask());
  EXPECT_EQ(cell->configuredAvatarURL(), std::optional<std::string>(""));
  ASSERT_TRUE(cell->avatarImageView->image());
  EXPECT_EQ(cell->avatarImageView->image()->name(), Theme::defaultAvatarName("amy"));
}

TEST_F(ContactPickerTest, Screenshots) {
  open({Contact("u-amy", "Amy Chen"), Contact("u-li", "李雷 🎧"), Contact("u-han", "韩梅梅")});
  EXPECT_EQ(titles().size(), 3u);
  EXPECT_FALSE(driver_.keepScreenshot("contact_picker").empty());
  search("nobody");
  settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"暂无联系人"}));
  EXPECT_FALSE(driver_.keepScreenshot("contact_picker_no_match").empty());
  // Read last, so that it covers both the filled list and the placeholder screen.
  EXPECT_TRUE(driver_.faults().empty());
}

}  // namespace
