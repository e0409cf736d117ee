/*
 * Checks the update screen in its two modes by presenting it from a host controller under the
 * UIKit driver. The fixture's closures count calls to onUpdate and onDismiss, so a test can tell
 * what ran and how often. Shown texts are gathered by walking the view tree, or read by identifier
 * through the driver. The static text helpers are tested on plain records, with no view involved.
 */
#include "Quorvel/AppShell/QuorvelVersionUpdateViewController.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/uikit_driver/uikit_driver.h"

using namespace platform::uikit;
using Screen = QuorvelVersionUpdateViewController;
using Mode = Screen::PresentationMode;

namespace {

// The smallest record with an update: no package, message or description. Tests add the one field
// they are about.
QuorvelVersionCheck Record() {
  QuorvelVersionCheck check;
  check.updateAvailable = true;
  check.latestVersion = "2.1.0";
  return check;
}

// Takes its record by value, so the caller's copy is unchanged. The package is assigned first
// because the address is written through it.
QuorvelVersionCheck WithAddress(QuorvelVersionCheck check) {
  check.packageInfo = QuorvelVersionPackage{};
  check.packageInfo->downloadURL = "https://dl.example.test/q.pkg";
  return check;
}

// Every text shown in |view| and below it.
void CollectTexts(const UIView& view, std::vector<std::string>& out) {
  // Depth first, a parent before its children; views without text add nothing.
  if (!view.displayedText().empty()) out.push_back(view.displayedText());
  for (const auto& child : view.subviews()) CollectTexts(*child, out);
}

class VersionUpdateScreenTest : public ::testing::Test {
 protected:
  std::shared_ptr<Screen> present(const QuorvelVersionCheck& check, Mode mode) {
    auto screen = std::make_shared<Screen>(
        check, "1.0.0", mode, [this] { ++updates; }, [this] { ++dismissals; });
    // The host has to be on screen before it can present. Animations are then run to their end, so
    // the checks see a settled screen.
    driver.show(host);
    host->present(screen, false);
    driver.finishAnimations();
    return screen;
  }
  std::vector<std::string> texts(Screen& screen) {
    std::vector<std::string> out;
    CollectTexts(*screen.view(), out);
    return out;
  }
  // Matches one view's whole text, not a part of it.
  bool shows(Screen& screen, const std::string& text) {
    auto all = texts(screen);
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> host = std::make_shared<UIViewController>();
  int updates = 0;
  int dismissals = 0;
};

TEST_F(VersionUpdateScreenTest, ForceCardShowsTheDefaultMessageAndNeedsAnAddress) {
  auto screen = present(Record(), Mode::force);
  EXPECT_TRUE(driver.exists("versionUpdateForceCard"));
  EXPECT_EQ(driver.text("versionUpdateLatestVersion"), "最新版本  2.1.0");
  EXPECT_TRUE(
      shows(*screen, "当前已检测到新版本，请点击下方更新按钮，前往下载最新版本后再继续使用。"));
  // The record has no package, hence no address: the title says so and the button is disabled.
  EXPECT_EQ(screen->updateButton()->currentTitle(), "暂无下载地址");
  EXPECT_FALSE(screen->updateButton()->isEnabled());
  EXPECT_FALSE(driver.exists(Screen::kBackButtonIdentifier));
}

TEST_F(VersionUpdateScreenTest, UpdateButtonRunsOnUpdateAndTheScreenStays) {
  QuorvelVersionCheck check = WithAddress(Record());
  check.forceUpdateMessage = "请升级";
  auto screen = present(check, Mode::force);
  EXPECT_TRUE(shows(*screen, "请升级"));
  EXPECT_EQ(screen->updateButton()->currentTitle(), "版本更新");
  screen->updateTapped();
  EXPECT_EQ(updates, 1);
  // Updating must not close the forced card, so the host still presents the same screen.
  EXPECT_EQ(host->presentedViewController(), screen);
}

TEST(VersionUpdateInfoTest, RowsFallBackWhereTheRecordIsSilent) {
  QuorvelVersionCheck check = Record();
  using Rows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Screen::infoRows(check, "1.0.0"), (Rows{{"当前版本", "1.0.0"},
                                                    {"最低支持", "未限制"},
                                                    {"包大小", "未知"},
                                                    {"更新日期", "未知"}}));
  check.minimumOsVersion = "12";
  check.publishedAt = "2024-05-06T08:00:00Z";
  check.packageInfo = QuorvelVersionPackage{};
  // A package of size 0 reads like a missing package, not as "0.0 MB".
  check.packageInfo->fileSize = 0;
  Rows rows = Screen::infoRows(check, "1.0.0");
  EXPECT_EQ(rows[1].second, "12");
  EXPECT_EQ(rows[2].second, "未知");
  EXPECT_EQ(rows[3].second, "2024-05-06");
  // Sizes use decimal megabytes: 12345678 / 1000000 is 12.3, where 1024 * 1024 would give 11.8.
  check.packageInfo->fileSize = 12345678;
  EXPECT_EQ(Screen::infoRows(check, "1.0.0")[2].second, "12.3 MB");
  // An empty date falls back just as an absent one does.
  check.publishedAt = "";
  EXPECT_EQ(Screen::infoRows(check, "1.0.0")[3].second, "未知");

  EXPECT_EQ(Screen::statusText(Record()), "检测有最新版本2.1.0，点击下方按钮更新");
  QuorvelVersionCheck none;
  EXPECT_EQ(Screen::statusText(none), "当前已经是最新版本");
}

TEST_F(VersionUpdateScreenTest, DetailsPageShowsItsCardsAndClosesOnce) {
  QuorvelVersionCheck check = WithAddress(Record());
  check.description = "";
  auto screen = present(check, Mode::details);
  EXPECT_TRUE(driver.exists("versionUpdateInfoCard"));
  EXPECT_FALSE(driver.exists("versionUpdateDescriptionCard")) << "an empty description";
  EXPECT_EQ(driver.text("versionUpdateCurrentVersion"), "1.0.0");
  EXPECT_EQ(driver.text(Screen::kUpdateButtonIdentifier), "版本更新");
  ASSERT_TRUE(driver.tap(Screen::kUpdateButtonIdentifier));
  EXPECT_EQ(updates, 1);
  ASSERT_TRUE(screen->gradientLayer());
  // Resizes the view and runs the layout hook by hand: the gradient must follow the new bounds.
  screen->view()->setFrame({0, 0, 844, 390});
  screen->viewDidLayoutSubviews();
  EXPECT_EQ(screen->gradientLayer()->frame(), screen->view()->bounds());

  ASSERT_TRUE(driver.tap(Screen::kBackButtonIdentifier));
  driver.finishAnimations();
  EXPECT_FALSE(host->presentedViewController());
  // Read after the closing animation, so a second call made while the page disappears would show
  // as 2.
  EXPECT_EQ(dismissals, 1);
}

TEST_F(VersionUpdateScreenTest, DetailsPageDismissedFromOutsideRunsOnDismissAndForceNever) {
  QuorvelVersionCheck check = Record();
  check.description = "修复了一些问题";
  auto details = present(check, Mode::details);
  EXPECT_TRUE(driver.exists("versionUpdateDescriptionCard"));
  // Closes the page through the host, without the back button; onDismiss must still run.
  host->dismiss(true);
  driver.finishAnimations();
  EXPECT_EQ(dismissals, 1);

  // The counter still holds 1 from the details page, so an unchanged 1 proves that the forced card
  // did not run onDismiss.
  present(Record(), Mode::force);
  host->dismiss(false);
  driver.finishAnimations();
  EXPECT_EQ(dismissals, 1);
}

}  // namespace
