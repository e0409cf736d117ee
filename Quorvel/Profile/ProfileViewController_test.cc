/*
 * Runs the profile tab inside a navigation stack and checks what its cells show and where its rows
 * lead. A test first prepares the store, then calls open(), which builds the tab and pushes it. To
 * change something later it writes to the store and calls storeChanged(), then asks the tab's data
 * source for the cell again. Taps, time and queued work all go through the driver, so a test
 * decides when a transition ends or a late answer arrives. Call logs and avatar requests are read
 * back to count what the tab set off.
 */
#include "Quorvel/Profile/ProfileViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileConnectionCell.h"
#include "Quorvel/Profile/ProfileEditViewController.h"
#include "Quorvel/Profile/ProfileScreenTest.h"
#include "Quorvel/Profile/ProfileTabCells.h"
#include "Quorvel/Profile/QuorvelProductInfoViewController.h"
#include "platform/uikit/alert_controller.h"

namespace {

using namespace platform::uikit;

// Replaces the settings, storage and QR code pages with plain titled controllers, so a test can
// tell from the title on top of the stack which page was opened. The fixture also holds the tab
// itself, which keeps it alive after popToRoot() and lets a test push the same object again.
class ProfileTabTest : public ProfileScreenTest {
 protected:
  // The stubs capture the fixture and are copied into the tab by open(). The QR stub puts its
  // arguments into the title: id "u-7" and name "阿七" give "qrCode u-7 阿七", so one title check
  // covers both values.
  ProfileTabTest() {
    neighbours_.settings = [this](Store s) { return page("settings", s); };
    neighbours_.storage = [this](Store s) { return page("storage", s); };
    neighbours_.qrCode = [this](Store s, const std::string& id, const std::string& name) {
      return page("qrCode " + id + " " + name, s);
    };
  }
  using Store = ProfileNeighbours::Store;

  // A page of another family, known by its title.
  std::shared_ptr<UIViewController> page(const std::string& title, const Store& store) {
    // The page must receive the tab's own store. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_EQ(store, store_);
    auto screen = std::make_shared<UIViewController>();
    screen->setTitle(title);
    return screen;
  }

  // Call this after the store has been set up for the case: appearing already reads the store and
  // may start the avatar download. The logout callback only counts, so a test can tell no call,
  // one call and repeated calls apart.
  std::shared_ptr<ProfileViewController> open() {
    tab_ = std::make_shared<ProfileViewController>(
        store_, [this] { ++logouts_; }, neighbours_);
    push(tab_);
    return tab_;
  }
  // Asks the data source directly instead of looking for a cell on screen. A cell of another class
  // casts to null, so check the result before using it when the row's class is in question. Fetch
  // the cell again after a store change, since an earlier pointer need not be the cell now in use.
  template <class Cell>
  std::shared_ptr<Cell> cell(int section, int row = 0) {
    return std::dynamic_pointer_cast<Cell>(tab_->tableView()->cellForRowAt({section, row}));
  }
  std::shared_ptr<ProfileConnectionCell> card() {
    return cell<ProfileConnectionCell>(ProfileViewController::connection);
  }
  // An empty stack gives a readable text, so a failed navigation shows up as a title mismatch
  // instead of a call to back() on an empty vector.
  std::string topTitle() {
    const auto& stack = navigation_->viewControllers();
    return stack.empty() ? "(no screen)" : stack.back()->title();
  }
  // The ASSERT leaves only this helper, not the test that called it, so a missed tap is reported
  // and the test's next checks still run.
  void tapRow(int section, int row = 0) {
    ASSERT_TRUE(driver_.tapRow("profileTable", {section, row}));
    // A push has ended by then, a toast not.
    driver_.advance(UIViewController::kTransitionDuration + 0.01);
  }
  // Setting the value and announcing it are two steps here; without storeChanged() the test would
  // rely on the setter alone to redraw the table.
  void showConnection(const std::string& state) {
    store_->connectionState.set(state);
    storeChanged();
  }

  std::shared_ptr<ProfileViewController> tab_;
  int logouts_ = 0;
};

TEST_F(ProfileTabTest, TheHeroCardShowsWhoIsSignedIn) {
  signIn("u-1");
  store_->mobile.set("13800138000");
  // The nickname carries spaces on both sides and the label is expected without them: "  小王  "
  // shows as "小王". The second argument is the avatar address, absent here.
  setOwnRecord("  小王  ", std::nullopt);
  open();
  EXPECT_EQ(tab_->title(), "个人");
  auto hero = cell<ProfileHeroCell>(ProfileViewController::hero);
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->nameLabel()->text(), "小王");
  EXPECT_EQ(hero->idLabel()->text(), "Quorvel ID · u-1");
  EXPECT_EQ(hero->mobileLabel()->text(), "手机号 · 13800138000");
  EXPECT_FALSE(hero->mobileLabel()->isHidden());
  EXPECT_FALSE(hero->editBackgroundView()->isHidden());
  EXPECT_EQ(hero->selectionStyle(), UITableViewCellSelectionStyle::defaultStyle);
  // Appearing asks the server for the user's own record.
  ASSERT_NE(deps_.im.log.last("getUserInfo"), nullptr);
  EXPECT_EQ(deps_.im.log.last("getUserInfo")->arg<std::string>(0), "u-1");
  EXPECT_TRUE(deps_.im.log.last("getUserInfo")->arg<bool>(1));
  // Without an avatar address the default avatar of the user id shows.
  EXPECT_EQ(tab_->avatar().image()->name(), Theme::defaultAvatarName("u-1"));
  ASSERT_TRUE(hero->avatarImageView()->image());

  // This tap comes last because it puts the edit page on top of the tab.
  tapRow(ProfileViewController::hero);
  ASSERT_FALSE(navigation_->viewControllers().empty());
  EXPECT_TRUE(
      std::dynamic_pointer_cast<ProfileEditViewController>(navigation_->viewControllers().back()));
}

// Every section below the hero card is named by its header, in this order.
TEST_F(ProfileTabTest, TheSectionsBelowTheHeroCarryTheirHeaders) {
  signIn("u-1");
  open();
  UITableView& table = *tab_->tableView();
  EXPECT_EQ(tab_->viewForHeaderInSection(table, ProfileViewController::hero), nullptr);
  std::vector<std::string> headers;
  // The sections run from shortcuts = 1 up to but not including count = 6, which gives five
  // headers. A section added to the enum before count lengthens this list, so the expected texts
  // below must grow with it.
  for (int section = ProfileViewController::shortcuts; section < ProfileViewController::count;
       ++section) {
    std::shared_ptr<UIView> header = tab_->viewForHeaderInSection(table, section);
    ASSERT_NE(header, nullptr) << section;
    ASSERT_FALSE(header->subviews().empty()) << section;
    headers.push_back(header->subviews().front()->displayedText());
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"快捷功能", "数据与存储", "关于", "连接状态", "账号"}));
}

TEST_F(ProfileTabTest, SignedOutTheCardsSayWhatIsMissing) {
  // signIn() is not called in this test, so the store has no session and the cards must fall back
  // to their signed-out texts.
  store_->connectionState.set("未连接");
  open();
  auto hero = cell<ProfileHeroCell>(ProfileViewController::hero);
  EXPECT_EQ(hero->nameLabel()->text(), "未登录");
  EXPECT_EQ(hero->idLabel()->text(), "登录后完善个人资料");
  EXPECT_TRUE(hero->mobileLabel()->isHidden());
  EXPECT_TRUE(hero->editBackgroundView()->isHidden());
  EXPECT_EQ(hero->selectionStyle(), UITableViewCellSelectionStyle::none);
  // With neither session nor mobile number the seed is the empty text.
  EXPECT_EQ(tab_->avatar().image()->name(), Theme::defaultAvatarName(""));
  EXPECT_EQ(card()->nodeValueLabel()->text(), "未登录");
  EXPECT_TRUE(card()->retryControl()->isHidden());

  // Both rows need a session. Each tap must answer with its own toast and push nothing, and the
  // toasts are compared in the order of the taps.
  tapRow(ProfileViewController::hero);
  tapRow(ProfileViewController::shortcuts, 1);
  EXPECT_EQ(driver_.toasts(),
            (std::vector<std::string>{"登录后才能编辑个人资料", "登录后才能查看个人二维码"}));
  // Two controllers, as after open(): the tab and the one below it.
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

TEST_F(ProfileTabTest, TheConnectionCardFollowsTheStateText) {
  // One row of the table: the state text and session going in, then what the card must show. A
  // loading icon does not by itself mean turning: "正在登录" has icon_loading but stays still. In this
  // table the icon turns exactly where the retry control is shown and disabled.
  struct Case {
    const char* state;
    bool signedIn;
    bool retryShown;
    bool enabled;
    bool turning;
    const char* icon;
    UIColor color;
  };
  // "断线" appears twice on purpose. Signed in it offers the retry; signed out the same text keeps
  // its icon and colour but hides the retry, so visibility depends on the session as well as on
  // the text.
  const std::vector<Case> cases = {
      {"正常连接", true, false, false, false, "icon_link", Theme::success()},
      {"正在登录", true, false, false, false, "icon_loading", Theme::warning()},
      {"正在重连", true, true, false, true, "icon_loading", Theme::warning()},
      {"断线", true, true, true, false, "icon_link_2", Theme::danger()},
      {"连接失败", true, true, true, false, "icon_danger", Theme::danger()},
      {"连接状态异常", true, true, true, false, "icon_danger", Theme::danger()},
      {"尝试连接", true, true, false, true, "icon_loading", Theme::warning()},
      {"断线", false, false, false, false, "icon_link_2", Theme::danger()},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.signedIn ? " signed in" : " signed out"));
    // The cases share one tab, so each must set the session itself and not inherit it from the
    // case before. It is set ahead of the state text because showConnection() announces the
    // change, and that redraw then sees both.
    if (c.signedIn) {
      signIn();
    } else {
      store_->loginSession.set(std::nullopt);
    }
    showConnection(c.state);
    auto shown = card();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->statusDotView()->backgroundColor(), c.color);
    EXPECT_EQ(shown->retryControl()->isHidden(), !c.retryShown);
    // The plain status label and the retry control take turns: exactly one of them is visible. For
    // "断线" signed in, retryShown is true, so the label is hidden and the control is not.
    EXPECT_EQ(shown->statusValueLabel()->isHidden(), c.retryShown);
    // The text and colour are checked on both views, including the one that is hidden, so neither
    // keeps values from an earlier state.
    EXPECT_EQ(shown->statusValueLabel()->text(), c.state);
    EXPECT_EQ(shown->statusValueLabel()->textColor(), c.color);
    EXPECT_EQ(shown->retryTitleLabel()->text(), c.state);
    EXPECT_EQ(shown->retryTitleLabel()->textColor(), c.color);
    EXPECT_EQ(shown->retryControl()->isEnabled(), c.enabled);
    EXPECT_EQ(shown->retryAccessibilityHint(), c.enabled ? "点击重新连接" : "正在尝试连接");
    EXPECT_EQ(shown->retryControl()->accessibilityLabel(), std::string("连接状态：") + c.state);
    EXPECT_EQ(shown->retryIconImageView()->image()->name(), c.icon);
    EXPECT_EQ(shown->isRetryIconTurning(), c.turning);
    // The node depends on the session alone: a signed-in card shows the address even for "断线" or
    // "连接失败".
    EXPECT_EQ(shown->nodeValueLabel()->text(), c.signedIn ? "im.example.test:1883" : "未登录");
  }
}

TEST_F(ProfileTabTest, TheTurningIconShowsTheIconTurnedAsTimePasses) {
  signIn();
  open();
  showConnection("正在重连");
  auto shown = card();
  ASSERT_TRUE(shown->isRetryIconTurning());
  // Shared pointers compare by address, so the check below asks for another image object, not for
  // other pixels.
  const auto upright = shown->retryIconImageView()->image();
  // A quarter of a turn plus a small margin puts the icon clearly away from upright. A whole turn
  // would be a poor choice, since the icon would be upright again. The name must survive the
  // rotation because other checks identify the icon by it.
  driver_.advance(ProfileIconRotation::kTurnSeconds / 4 + 0.01);
  EXPECT_NE(shown->retryIconImageView()->image(), upright);
  EXPECT_EQ(shown->retryIconImageView()->image()->name(), "icon_loading");
  // Connected: the turn stops and the upright icon is back.
  showConnection("正常连接");
  EXPECT_FALSE(card()->isRetryIconTurning());
}

TEST_F(ProfileTabTest, OneTapStartsOneReconnectAndTheCardThenWaits) {
  signIn();
  open();
  showConnection("断线");
  // Clearing the log makes the counts below cover only what the taps cause, not calls made while
  // signing in or opening.
  deps_.bridge->log.clear();
  ASSERT_TRUE(driver_.tap("retryConnectionButton"));
  driver_.pump();
  EXPECT_EQ(deps_.bridge->log.count("connect"), 1u);
  // The test did not set this text: the tap itself must have moved the state on from "断线".
  EXPECT_EQ(store_->connectionState.get(), "正在重连");
  // The redrawn card is disabled while the reconnect runs: more taps start
  // nothing.
  auto waiting = card();
  EXPECT_FALSE(waiting->retryControl()->isEnabled());
  EXPECT_TRUE(waiting->isRetryIconTurning());
  // The results of these taps are ignored on purpose, because a disabled control may refuse them.
  // What matters is that the connect count stays at 1.
  driver_.tap("retryConnectionButton");
  driver_.tap("retryConnectionButton");
  driver_.pump();
  EXPECT_EQ(deps_.bridge->log.count("connect"), 1u);
}

TEST_F(ProfileTabTest, AStaleAvatarAnswerIsDroppedAndAnUnchangedAddressIsNotLoadedAgain) {
  signIn();
  // The address has a space on either side, and the request must carry it trimmed.
  setOwnRecord("小王", " https://img.example.test/a.png ");
  open();
  ASSERT_EQ(loader_->requests.size(), 1u);
  EXPECT_EQ(loader_->requests[0].address, "https://img.example.test/a.png");
  // The first download has not answered yet, so the picture for the user id must already be in
  // place.
  const auto defaultAvatar = tab_->avatar().image();
  EXPECT_EQ(defaultAvatar->name(), Theme::defaultAvatarName("u-1"));

  // The address changes before the first download answers.
  setOwnRecord("小王", "https://img.example.test/b.png");
  storeChanged();
  ASSERT_EQ(loader_->requests.size(), 2u);
  EXPECT_TRUE(loader_->requests[0].task->deliveryStopped()) << "the old download is cancelled";
  // The cancelled request is answered by hand all the same. This shows that a late answer is
  // ignored even if it gets through after the cancel. Its image differs from the wanted one below,
  // so a mix-up would be noticed.
  loader_->requests[0].done(SolidImage(8, 1));
  // Queued work has to run before the check; otherwise the test could pass merely because the
  // answer had not been handled yet.
  driver_.pump();
  EXPECT_EQ(tab_->avatar().image()->name(), Theme::defaultAvatarName("u-1"));

  const auto wanted = SolidImage(8, 2);
  loader_->requests[1].done(wanted);
  driver_.pump();
  // The very object handed to the callback must be in use, not an equal-looking copy.
  EXPECT_EQ(tab_->avatar().image(), wanted);
  EXPECT_FALSE(tab_->avatar().isLoading());
  ASSERT_TRUE(cell<ProfileHeroCell>(ProfileViewController::hero)->avatarImageView()->image());

  // Announces a change without altering the address: there must be no third request and the loaded
  // picture must stay.
  storeChanged();
  EXPECT_EQ(loader_->requests.size(), 2u);
  EXPECT_EQ(tab_->avatar().image(), wanted);
}

TEST_F(ProfileTabTest, AFailedDownloadKeepsTheDefaultAvatar) {
  signIn();
  setOwnRecord("小王", "https://img.example.test/a.png");
  open();
  // A null image is how the loader reports failure.
  loader_->requests[0].done(nullptr);
  driver_.pump();
  EXPECT_EQ(tab_->avatar().image()->name(), Theme::defaultAvatarName("u-1"));
  // A closed tab's late answer finds nothing.
  setOwnRecord("小王", "https://img.example.test/c.png");
  storeChanged();
  popToRoot();
  // After the pop the fixture's pointer is the remaining reference held by the test, so it has to
  // go too before the late answer is delivered.
  tab_.reset();
  driver_.pump();
  // The changed address starts a second download even though the first one failed. The ASSERT also
  // guards the index used next.
  ASSERT_EQ(loader_->requests.size(), 2u);
  // There is nothing left to inspect: the test passes if the callback copes with the tab being
  // gone.
  loader_->requests[1].done(SolidImage(4, 9));
  driver_.pump();
}

TEST_F(ProfileTabTest, TheRowsLeadToTheirPages) {
  signIn("u-7");
  setOwnRecord("阿七", std::nullopt);
  open();
  tapRow(ProfileViewController::shortcuts, 0);
  EXPECT_EQ(topTitle(), "settings");
  // A page opened by a tap covers the tab, so the stack is emptied down to its root and the same
  // tab pushed again before each further row.
  popToRoot();
  push(tab_);
  tapRow(ProfileViewController::shortcuts, 1);
  EXPECT_EQ(topTitle(), "qrCode u-7 阿七");
  popToRoot();
  push(tab_);
  tapRow(ProfileViewController::storage);
  EXPECT_EQ(topTitle(), "storage");
  popToRoot();
  push(tab_);
  tapRow(ProfileViewController::about);
  ASSERT_FALSE(navigation_->viewControllers().empty());
  EXPECT_TRUE(std::dynamic_pointer_cast<QuorvelProductInfoViewController>(
      navigation_->viewControllers().back()));
  popToRoot();
  push(tab_);
  // The connection row leads nowhere. The tab must stay on top, and the row must not be left
  // selected.
  tapRow(ProfileViewController::connection);
  ASSERT_FALSE(navigation_->viewControllers().empty());
  EXPECT_EQ(navigation_->viewControllers().back(), tab_);
  EXPECT_EQ(tab_->tableView()->indexPathForSelectedRow(), std::nullopt);
}

// A session whose user id is empty still counts as signed in for editing, but a QR code needs an
// id to show. The QR row is tapped first because its refusal leaves the tab on top, while the hero
// row covers it.
TEST_F(ProfileTabTest, AnEmptyUserIdMayEditButHasNoQRCode) {
  signIn("");
  open();
  tapRow(ProfileViewController::shortcuts, 1);
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"登录后才能查看个人二维码"});
  tapRow(ProfileViewController::hero);
  ASSERT_FALSE(navigation_->viewControllers().empty());
  EXPECT_TRUE(
      std::dynamic_pointer_cast<ProfileEditViewController>(navigation_->viewControllers().back()));
}

TEST_F(ProfileTabTest, LogoutAsksFirstThenLogsOutAndCallsBack) {
  signIn();
  open();
  tapRow(ProfileViewController::account);
  auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "退出登录");
  EXPECT_EQ(alert->message(), "当前 IM 连接将被断开。");
  // Cancelling must leave the session alone and not call back. The animations are finished so that
  // the alert is gone before the row is tapped again.
  ASSERT_TRUE(driver_.fireAlertAction("取消"));
  driver_.finishAnimations();
  EXPECT_TRUE(store_->isLoggedIn());
  EXPECT_EQ(logouts_, 0);

  tapRow(ProfileViewController::account);
  ASSERT_TRUE(driver_.fireAlertAction("退出"));
  driver_.finishAnimations();
  EXPECT_FALSE(store_->isLoggedIn());
  // Exactly one call across both rounds: none from the cancelled alert, one from the confirmed
  // one.
  EXPECT_EQ(logouts_, 1);
}

// Screenshots for a person to look at: the tab in each kind of state.
TEST_F(ProfileTabTest, ScreenshotsOfTheTabInEachConnectionState) {
  signIn("10086");
  store_->mobile.set("13800138000");
  setOwnRecord("王小明", std::nullopt);
  open();
  for (const auto& [state, name] :
       std::vector<std::pair<std::string, std::string>>{{"正常连接", "profile_tab_connected"},
                                                        {"正在重连", "profile_tab_reconnecting"},
                                                        {"断线", "profile_tab_disconnected"}}) {
    showConnection(state);
    EXPECT_TRUE(screenshot(name)) << name;
  }
}

}  // namespace
