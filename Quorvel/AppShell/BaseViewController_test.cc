#include "Quorvel/AppShell/BaseViewController.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "Quorvel/AppShell/QuorvelSessionStoreNotifications.h"
#include "Quorvel/AppShell/Theme.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/toast.h"
#include "tests/support/uikit_driver/uikit_driver.h"

using platform::foundation::NotificationCenter;
using namespace platform::uikit;

namespace {

// Screens only compare the store's identity, so a distinct object that
// stands for a store is enough to tell two stores apart.
std::shared_ptr<QuorvelSessionStore> StoreStandIn() {
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<QuorvelSessionStore>(owner,
                                              reinterpret_cast<QuorvelSessionStore*>(owner.get()));
}

void PostChange(const std::shared_ptr<QuorvelSessionStore>& store) {
  NotificationCenter::Default().Post(kQuorvelSessionStoreStateDidChange, store.get());
}

class CountingScreen : public BaseViewController {
 public:
  using BaseViewController::BaseViewController;
  void storeDidChange() override { ++changes; }
  int changes = 0;
};

TEST(BaseViewControllerTest, OnlyTheScreensOwnStoreReachesIt) {
  quorvel::testing::UIKitDriver driver;
  auto mine = StoreStandIn();
  auto other = StoreStandIn();
  auto screen = std::make_shared<CountingScreen>(mine);
  // Never shown, so its view does not load and it registers no observer, although it has the same
  // store.
  auto never_loaded = std::make_shared<CountingScreen>(mine);
  driver.show(screen);
  driver.pump();

  PostChange(mine);
  // Handled in a later main-queue task, never inside the post.
  EXPECT_EQ(screen->changes, 0);
  driver.pump();
  EXPECT_EQ(screen->changes, 1);

  // Three posts that must not count: another store's, one without a sender, and a different
  // notification from the screen's own store.
  PostChange(other);
  NotificationCenter::Default().Post(kQuorvelSessionStoreStateDidChange);
  NotificationCenter::Default().Post("QuorvelSessionStore.incomingMessage", mine.get());
  driver.pump();
  EXPECT_EQ(screen->changes, 1);

  // A shared pointer to the same store names the same sender.
  NotificationCenter::Default().Post(kQuorvelSessionStoreStateDidChange, mine);
  driver.pump();
  EXPECT_EQ(screen->changes, 2);
  EXPECT_EQ(never_loaded->changes, 0);
  EXPECT_EQ(screen->view()->backgroundColor(), Theme::background());
}

TEST(BaseViewControllerTest, ReleasedScreenHearsNothing) {
  quorvel::testing::UIKitDriver driver;
  auto store = StoreStandIn();
  auto screen = std::make_shared<CountingScreen>(store);
  // Loads the view, and so registers the observer, without showing the screen: the driver then
  // holds no reference, and the reset below releases the last one.
  screen->loadViewIfNeeded();
  std::weak_ptr<CountingScreen> weak = screen;
  // Posted before the release, so the delivery is already waiting in the main queue when the
  // screen goes.
  PostChange(store);
  screen.reset();
  // Also shows that neither the observer nor the queued delivery owns the screen.
  EXPECT_TRUE(weak.expired());
  driver.pump();  // the queued delivery finds no screen
}

TEST(BaseViewControllerTest, ToastLeavesNoViewAfterItsTime) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<BaseViewController>(StoreStandIn());
  driver.show(screen);
  driver.pump();
  // Later counts are compared with this one, so views the screen has for other reasons do not
  // matter.
  const size_t before = screen->view()->subviews().size();

  screen->showToast("");
  EXPECT_EQ(screen->view()->subviews().size(), before);

  screen->showToast("已保存");
  EXPECT_EQ(screen->view()->subviews().size(), before + 1);
  driver.advance(0.2);
  EXPECT_EQ(driver.toasts(), (std::vector<std::string>{"已保存"}));
  driver.advance(0.5);
  // Asked for 0.7 s after the first toast, while that one is still up.
  screen->showToast("  ");  // blanks are shown as they are
  driver.advance(0.9);
  EXPECT_EQ(driver.toasts(), (std::vector<std::string>{"已保存", "  "}));
  // 1.95 s after the first: it is gone, the second up in its place, for
  // its own 1.9 s.
  driver.advance(0.35);
  EXPECT_EQ(driver.toasts(), (std::vector<std::string>{"  "}));
  EXPECT_EQ(screen->view()->subviews().size(), before + 1);
  // 3.55 s after the first toast. Had the second one's 1.9 s run from its request at 0.7 s, it
  // would have ended at about 2.6 s; counted from the first one's end at 1.9 s, it lasts until
  // about 3.8 s, so the next step, to 3.85 s, finds it gone.
  driver.advance(1.6);
  EXPECT_EQ(driver.toasts(), (std::vector<std::string>{"  "}));
  driver.advance(0.3);
  EXPECT_TRUE(driver.toasts().empty());
  EXPECT_EQ(screen->view()->subviews().size(), before);
}

TEST(BaseViewControllerTest, ToastWearsTheThemesColours) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<BaseViewController>(StoreStandIn());
  driver.show(screen);
  screen->showToast("发送失败");
  auto label = std::dynamic_pointer_cast<UILabel>(driver.find("toastMessage"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textColor(), Theme::textPrimary());
  auto card = label->superview();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->borderColor(), Theme::separator());
  EXPECT_EQ(card->backgroundColor(), Theme::surface().withAlphaComponent(0.88));
  // A long text wraps inside the side margins.
  screen->showToast(std::string(40, 'x') + std::string(40, 'y') + std::string(40, 'z'));
  // Only 0.3 s have passed, so the earlier toast may still be found as well; the margins are
  // checked for each one.
  driver.advance(0.3);
  for (const auto& shown : driver.findAll("toastMessage")) {
    const CGRect frame = shown->superview()->frame();
    EXPECT_GE(frame.x, 20);
    EXPECT_LE(frame.x + frame.width, screen->view()->bounds().width - 20);
  }
}

TEST(BaseViewControllerTest, BackButtonPopsAPushedScreenAndDismissesARootOne) {
  quorvel::testing::UIKitDriver driver;
  auto store = StoreStandIn();
  auto root = std::make_shared<BaseViewController>(store);
  auto nav = std::make_shared<UINavigationController>(root);
  driver.show(nav);
  auto pushed = std::make_shared<BaseViewController>(store);
  // Installed without an identifier, so the button answers to the default one used below.
  pushed->installBackButton();
  nav->pushViewController(pushed, false);
  driver.finishAnimations();
  ASSERT_EQ(pushed->navigationItem().leftBarButtonItems().size(), 1u);
  EXPECT_TRUE(pushed->navigationItem().hidesBackButton());
  EXPECT_FALSE(pushed->navigationItem().leftItemsSupplementBackButton());
  auto button = driver.find("quorvelBackButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->accessibilityLabel(), "返回");
  // 36 is kBackButtonSide: the bar has to leave the button the size that its holder brings.
  EXPECT_DOUBLE_EQ(button->frame().width, 36);
  EXPECT_DOUBLE_EQ(button->frame().height, 36);
  ASSERT_TRUE(driver.tap("quorvelBackButton"));
  driver.finishAnimations();
  // Two screens were on the stack, so the tap took the popping branch and left the root.
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // The only screen of a presented stack closes the presentation.
  auto sheet_root = std::make_shared<BaseViewController>(store);
  // An identifier of its own tells the sheet's button from the default; the check below that the
  // default is absent shows that it replaces the name.
  sheet_root->installBackButton("sheetCloseButton");
  auto sheet = std::make_shared<UINavigationController>(sheet_root);
  root->present(sheet, false);
  driver.finishAnimations();
  ASSERT_EQ(driver.presentedViewController(), sheet);
  EXPECT_FALSE(driver.exists("quorvelBackButton"));
  // The sheet's stack holds one screen, so this tap takes the dismissing branch.
  ASSERT_TRUE(driver.tap("sheetCloseButton"));
  driver.finishAnimations();
  EXPECT_EQ(driver.presentedViewController(), nullptr);
}

TEST(BaseViewControllerTest, ScreenshotOfAThemedScreen) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<BaseViewController>(StoreStandIn());
  driver.show(screen);
  auto title = std::make_shared<UILabel>();
  title->setText("消息");
  title->setFont(Theme::bold24());
  title->setTextColor(Theme::textPrimary());
  title->setFrame({20, 60, 200, 32});
  screen->view()->addSubview(title);
  auto subtitle = std::make_shared<UILabel>();
  subtitle->setText("今天 · 已连接");
  subtitle->setFont(Theme::regular13());
  subtitle->setTextColor(Theme::textSecondary());
  subtitle->setFrame({20, 96, 240, 20});
  screen->view()->addSubview(subtitle);
  screen->showToast("已复制到剪贴板");
  // Far enough in for the toast to be up, and well short of its 1.9 s, so the picture includes it.
  driver.advance(0.3);
  const char* dir = std::getenv("QUORVEL_SCREENSHOT_DIR");
  // The temporary directory's text lives until the end of this whole expression, long enough for
  // std::string to copy it.
  const std::string path =
      std::string(dir != nullptr ? dir : ::testing::TempDir().c_str()) + "/themed_screen.png";
  // Checks that the picture could be written; its content is not compared with anything.
  EXPECT_TRUE(driver.screenshot(path)) << path;
}

}  // namespace
