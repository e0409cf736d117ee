/*
 * Checks the tab bar, its items and the icon catalog, for the most part in a window that the
 * driver shows, taps, resizes and captures. MakeTabs builds four navigation stacks in a fixed
 * order, and the tests find buttons, badges and screens by the accessibility identifiers set
 * there. The item test needs no window: it counts change callbacks on a bare item. The centring
 * test measures the pixels of a screenshot instead of frames, so it also catches what a style
 * draws around a button. The icon tests look at image objects and their pixel data directly.
 */
#include "platform/uikit/tab_bar_controller.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/icon_catalog.h"
#include "platform/uikit/label.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// The label is made only when the view loads, and its identifier is "screen." plus the title, so a
// test can ask the driver which tab's screen is in the window.
class TitledScreen : public UIViewController {
 public:
  explicit TitledScreen(std::string title) { setTitle(std::move(title)); }
  void viewDidLoad() override {
    auto label = std::make_shared<UILabel>();
    label->setText(title());
    label->setAccessibilityIdentifier("screen." + title());
    label->setFrame({20, 20, 200, 30});
    view()->addSubview(label);
  }
};

// |stacks| holds the same objects as the controller's tabs, in the same order but with their
// navigation type, so a test can push onto stacks[i] and know that it is tab i.
struct Tabs {
  std::shared_ptr<UITabBarController> controller = std::make_shared<UITabBarController>();
  std::vector<std::shared_ptr<UINavigationController>> stacks;
};

Tabs MakeTabs() {
  Tabs tabs;
  // The order here fixes the indices used by the tests: 0 is 消息, 1 is 好友, 2 is 发现 and 3 is 个人.
  const std::vector<std::pair<std::string, std::string>> items = {{"消息", "icon_message_circle"},
                                                                  {"好友", "icon_contacts"},
                                                                  {"发现", "icon_discovery"},
                                                                  {"个人", "icon_profile"}};
  std::vector<std::shared_ptr<UIViewController>> controllers;
  for (const auto& [title, icon] : items) {
    auto nav = std::make_shared<UINavigationController>(std::make_shared<TitledScreen>(title));
    // A template image takes its colour from the tint. The same image serves both states below, so
    // a selected tab differs by colour and not by picture.
    auto image = UIImage::imageNamed(icon)->withRenderingMode(UIImageRenderingMode::alwaysTemplate);
    auto item = std::make_shared<UITabBarItem>(title, image, image);
    // The bar's button is found by this identifier and its badge by the same with ".badge" added,
    // as in "tab.icon_contacts.badge".
    item->setAccessibilityIdentifier("tab." + icon);
    nav->setTabBarItem(item);
    tabs.stacks.push_back(nav);
    controllers.push_back(nav);
  }
  tabs.controller->setViewControllers(controllers);
  return tabs;
}

TEST(TabBarControllerTest, TabsSelectByTheirItemsShowBadgesAndHideUnderPushedScreens) {
  quorvel::testing::UIKitDriver driver;
  Tabs tabs = MakeTabs();
  std::vector<std::string> selected;
  // The cast holds because MakeTabs puts nothing but navigation controllers in the tabs. The
  // closure is set before the controller is shown, so a report made while showing would be
  // recorded too.
  tabs.controller->didSelectViewController = [&](UIViewController& c) {
    selected.push_back(static_cast<UINavigationController&>(c).topViewController()->title());
  };
  driver.show(tabs.controller);
  EXPECT_TRUE(driver.exists("screen.消息"));
  EXPECT_EQ(driver.text("tab.icon_contacts"), "好友");

  // The bar is already on screen, so these values can reach it only through the item's change
  // callback.
  tabs.stacks[1]->tabBarItem()->setBadgeValue("3");
  tabs.stacks[0]->tabBarItem()->setBadgeValue("99+");
  EXPECT_EQ(driver.text("tab.icon_contacts.badge"), "3");
  EXPECT_EQ(driver.text("tab.icon_message_circle.badge"), "99+");
  tabs.stacks[1]->tabBarItem()->setBadgeValue(std::nullopt);
  EXPECT_FALSE(driver.exists("tab.icon_contacts.badge"));

  ASSERT_TRUE(driver.tap("tab.icon_discovery"));
  EXPECT_EQ(tabs.controller->selectedIndex(), 2u);
  EXPECT_TRUE(driver.exists("screen.发现"));
  EXPECT_FALSE(driver.exists("screen.消息"));
  // Exactly one entry: the tap is reported once, and the first tab, selected from the start, is
  // not reported at all.
  EXPECT_EQ(selected, (std::vector<std::string>{"发现"}));

  // A pushed screen that hides the bottom bar hides the tab bar; the root
  // screen shows it again.
  auto pushed = std::make_shared<TitledScreen>("详情");
  // The flag sits on the pushed screen and not on its stack, which is why going back to the root
  // is enough to bring the bar back.
  pushed->setHidesBottomBarWhenPushed(true);
  tabs.stacks[2]->pushViewController(pushed, false);
  driver.pump();
  EXPECT_FALSE(driver.exists("tabBar"));
  EXPECT_EQ(driver.topViewController(), pushed);
  if (const char* dir = std::getenv("QUORVEL_SCREENSHOT_DIR")) {
    driver.screenshot(std::string(dir) + "/pushed.png");
  }
  driver.window()->goBack();
  // Going back may animate, so the bar is looked for only after the transition has ended.
  driver.finishAnimations();
  EXPECT_TRUE(driver.exists("tabBar"));
  if (const char* dir = std::getenv("QUORVEL_SCREENSHOT_DIR")) {
    driver.screenshot(std::string(dir) + "/tabs.png");
  }
}

// The bar redraws every item for a change, so setting what an item already
// shows must not reach it.
TEST(TabBarControllerTest, AnItemTellsItsBarOnlyOfRealChanges) {
  UITabBarItem item("消息", nullptr, nullptr);
  int changes = 0;
  // The callback stands in for the bar: each call here would be one redraw of all its items.
  item.setOnChange([&] { ++changes; });
  item.setTitle("消息");
  // A new item has no badge, so clearing it is no change.
  item.setBadgeValue(std::nullopt);
  item.setAccessibilityIdentifier("");
  item.setAccessibilityLabel("");
  EXPECT_EQ(changes, 0);
  item.setBadgeValue("2");
  item.setBadgeValue("2");
  EXPECT_EQ(changes, 1);
  item.setBadgeValue("");  // shown as no badge, yet a different value
  item.setBadgeValue(std::nullopt);
  item.setTitle("好友");
  item.setAccessibilityLabel("好友");
  item.setAccessibilityLabel("好友");
  // One change for the first "2", two for the next two badge values, one for the title and one for
  // the first of the two equal labels: 1 + 2 + 1 + 1 = 5.
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(item.title(), "好友");
  EXPECT_FALSE(item.badgeValue());
}

// Each item centred in its quarter, the icon above the title, and no frame
// drawn round the one under the pointer.
TEST(TabBarControllerTest, ItemsAreCentredInTheirQuartersWithTheIconAboveTheTitle) {
  quorvel::testing::UIKitDriver driver;
  Tabs tabs = MakeTabs();
  driver.show(tabs.controller);
  QWidget* hovered = ToQWidget(tabs.controller->tabButton(1)->nativeWidget());
  // Qt styles draw the hover look from the widget's under-mouse state, so the attribute is set as
  // well as the event sent; the event alone would not make the button count as hovered.
  hovered->setAttribute(Qt::WA_UnderMouse, true);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(hovered, &enter);
  const std::string path = driver.keepScreenshot("tab_bar");
  ASSERT_FALSE(path.empty());
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  // The window is 390 by 844 points, but the screenshot may have more pixels: an image 780 wide
  // gives a scale of 2, and the limits below are points times this scale.
  const double scale = double(image.width()) / 390;
  const double bar_top = 844 - UITabBarController::kBarHeight;
  for (int quarter = 0; quarter < 4; ++quarter) {
    SCOPED_TRACE(quarter);
    // The box starts inside out, so the first drawn pixel sets all four sides, and |right| stays
    // -1 if the quarter is blank.
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    // A quarter is 97.5 points wide, so at scale 1 the second one covers the columns from 97 up
    // to, but not including, 195.
    const int x0 = int(quarter * 390 / 4.0 * scale), x1 = int((quarter + 1) * 390 / 4.0 * scale);
    for (int y = int(bar_top * scale); y < image.height(); ++y) {
      for (int x = x0; x < x1; ++x) {
        const QColor c = image.pixelColor(x, y);
        // Very light pixels with little colour count as the bar's background; whatever is left is
        // icon, title or an unwanted frame.
        if (c.lightness() > 235 && c.hsvSaturation() < 30) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0);
    // Centred across; taller than an icon, so the title is under it; and
    // nothing reaches the quarter's edges (no frame).
    EXPECT_NEAR((left + right) / 2.0, (x0 + x1) / 2.0, 3 * scale);
    EXPECT_GT(bottom - top, 32 * scale);
    EXPECT_GT(left, x0 + 8 * scale);
    EXPECT_LT(right, x1 - 8 * scale);
  }
}

// A person resizes the window: the bars and the screens follow its size,
// down to the smallest the window takes.
TEST(TabBarControllerTest, TheScreensFollowTheWindowsSize) {
  quorvel::testing::UIKitDriver driver;
  Tabs tabs = MakeTabs();
  driver.show(tabs.controller);
  for (CGSize size : {CGSize{1024, 700}, CGSize{360, 640}, CGSize{300, 500}}) {
    // A window asked to be smaller than its minimum stops at the minimum, separately in each
    // direction, so the expected size is clamped the same way.
    const CGSize shown{std::max(size.width, UIWindow::kMinimumSize.width),
                       std::max(size.height, UIWindow::kMinimumSize.height)};
    SCOPED_TRACE(shown.width);
    driver.resizeWindow(size.width, size.height);
    EXPECT_EQ(driver.window()->bounds().size(), shown);
    auto bar = driver.find("tabBar");
    ASSERT_TRUE(bar);
    // Converting to nullptr gives window coordinates. For 1024 by 700 the bar must be 1024 wide
    // and start at 700 - 49 = 651.
    EXPECT_EQ(bar->convertRect(bar->bounds(), nullptr),
              (CGRect{0, shown.height - UITabBarController::kBarHeight, shown.width,
                      UITabBarController::kBarHeight}));
    // The last of four equal parts begins at three quarters of the width: 768 for a window 1024
    // wide.
    EXPECT_DOUBLE_EQ(tabs.controller->tabButton(3)->frame().x, shown.width * 3 / 4);
    auto nav = driver.find("navigationBar");
    ASSERT_TRUE(nav);
    EXPECT_DOUBLE_EQ(nav->frame().width, shown.width);
    // The root screen of the selected tab gets exactly the space left between the navigation bar
    // and the tab bar.
    auto screen = tabs.stacks[0]->topViewController()->view();
    EXPECT_EQ(screen->convertRect(screen->bounds(), nullptr),
              (CGRect{0, UINavigationController::kBarHeight, shown.width,
                      shown.height - UINavigationController::kBarHeight -
                          UITabBarController::kBarHeight}));
  }
  EXPECT_FALSE(driver.keepScreenshot("resized_window").empty());
}

TEST(IconCatalogTest, EveryNamedIconHasThemeArtworkAndUnknownNamesAPlaceholder) {
  quorvel::testing::UIKitDriver driver;
  const std::vector<std::string> names = {
      "icon_back",  "icon_message_circle",     "icon_contacts", "icon_discovery",   "icon_profile",
      "paperclip",  "paperplane.fill",         "xmark",         "chevron.right",    "trash",
      "doc.on.doc", "arrowshape.turn.up.left", "face.smiling",  "waveform.and.mic", "qrcode",
      "moon.zzz"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto image = UIImage::imageNamed(name);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->isPlaceholder());
    EXPECT_DOUBLE_EQ(image->size().width, 24);
  }
  // These are checked for having artwork but not for their size. Avatars 01 and 12 exist, while
  // 13, in the list below, must give a placeholder.
  for (const char* drawn :
       {"default_avatar_01", "default_avatar_12", "chat_background", "QuorvelLogo", "gift.fill",
        "chart.bar.fill", "info.circle", "icon_info_circle", "icon_send"}) {
    SCOPED_TRACE(drawn);
    EXPECT_FALSE(UIImage::imageNamed(drawn)->isPlaceholder());
  }
  for (const char* unknown : {"icon_does_not_exist", "default_avatar_13", ""}) {
    SCOPED_TRACE(unknown);
    auto image = UIImage::imageNamed(unknown);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isPlaceholder());
    // Visible: some pixels are opaque.
    const auto& rgba = image->CGImage()->rgba();
    size_t opaque = 0;
    // Four bytes make a pixel and the fourth is alpha, so the loop visits bytes 3, 7, 11 and so
    // on, adding one for each nearly opaque pixel.
    for (size_t i = 3; i < rgba.size(); i += 4) opaque += rgba[i] > 200;
    EXPECT_GT(opaque, 50u);
  }
  EXPECT_EQ(UIImage::systemImageNamed("xmark")->renderingMode(),
            UIImageRenderingMode::alwaysTemplate);
}

// Icons are rendered once per name; every request still gets an image of its
// own, whatever was done with the one before (tinted, turned into a template).
TEST(IconCatalogTest, AnIconAskedForAgainIsTheSameArtworkInAnImageOfItsOwn) {
  quorvel::testing::UIKitDriver driver;
  for (const char* name : {"icon_contacts", "default_avatar_03", "xmark"}) {
    SCOPED_TRACE(name);
    // The first request gives a template image and the second must still come back as automatic,
    // so a mode set on one image may not leak into the shared artwork.
    auto first = UIImage::systemImageNamed(name);
    auto again = UIImage::imageNamed(name);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    // This compares the pointers, while the last check of the loop compares the pixels: two
    // objects with equal content.
    EXPECT_NE(first, again);
    EXPECT_EQ(again->renderingMode(), UIImageRenderingMode::automatic);
    EXPECT_FALSE(again->isPlaceholder());
    EXPECT_EQ(first->CGImage()->rgba(), again->CGImage()->rgba());
  }
}

}  // namespace
}  // namespace platform::uikit
