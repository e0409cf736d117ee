/*
 * Runs the settings page on a navigation stack with a fake notification center, a fake share
 * service, in-memory defaults and a temporary home folder. A test sets the store or the fakes,
 * opens the page, taps rows through the driver and answers the recorded calls by hand. It then
 * checks the cells, toasts and alerts that result. Replies and redraws are queued, so the driver
 * has to be pumped or advanced before their effects are checked.
 */
#include "Quorvel/Profile/QuorvelSettingsViewController.h"

#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/APIClient/AppEnvironment.h"
#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/Profile/BlockedUsersViewController.h"
#include "Quorvel/Profile/ProfileScreenTest.h"
#include "Quorvel/Profile/ProfileSettingsCell.h"
#include "Quorvel/Profile/QuorvelQuietHoursViewController.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "platform/notifications/testing/fake_user_notification_center.h"
#include "platform/sharing/testing/fake_share_service.h"
#include "platform/uikit/alert_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform::uikit;
using platform::notifications::AuthorizationStatus;
using platform::notifications::FakeUserNotificationCenter;

// Each test starts signed in as "u1", whose discovery key ends in "dTE=". Several members are
// built from earlier ones, so their declaration order matters.
class SettingsPageTest : public ProfileScreenTest {
 protected:
  SettingsPageTest() : home_("quorvel_settings"), homeEnv_("QUORVEL_HOME", home_.path()) {
    signIn("u1");
  }

  // Makes a new page on every call and keeps it in page_, which the row helpers below read; call
  // it before any of them.
  std::shared_ptr<QuorvelSettingsViewController> open() {
    page_ = std::make_shared<QuorvelSettingsViewController>(store_, notifications_, settings_);
    push(page_);
    return page_;
  }
  // Asks the table, not the page, so a test sees the row as last drawn. The cast gives null for
  // another kind of cell.
  std::shared_ptr<ProfileSettingsCell> row(int section, int row) {
    return std::dynamic_pointer_cast<ProfileSettingsCell>(
        page_->tableView()->cellForRowAt({section, row}));
  }
  std::string subtitle(int section, int r) { return row(section, r)->subtitleLabel()->text(); }
  // The status pill's text; empty while it is hidden.
  std::string status(int section, int r) {
    auto cell = row(section, r);
    return cell->statusLabel()->isHidden() ? "" : cell->statusLabel()->label()->text();
  }
  // A failed ASSERT here leaves only this helper, and the test itself goes on. The pump lets work
  // queued by the tap run before the caller checks anything.
  void tap(int section, int r) {
    ASSERT_TRUE(driver_.tapRow("settingsTable", {section, r}));
    driver_.pump();
  }
  // Null when nothing is presented or when the presented screen is not an alert, so it also serves
  // to check that no alert opened.
  std::shared_ptr<UIAlertController> alert() {
    return std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  }
  // Uses alert() unchecked, so assert that one is shown first.
  std::vector<std::string> actionTitles() {
    std::vector<std::string> titles;
    for (const auto& action : alert()->actions()) titles.push_back(action->title());
    return titles;
  }
  // Goes just past the length of a transition, so that a screen or alert on its way in or out has
  // arrived before the next step.
  void settle() { driver_.advance(UIViewController::kTransitionDuration + 0.01); }

  // Must come before homeEnv_, which is initialised with its path.
  qtest::TempDir home_;
  qtest::ScopedEnv homeEnv_;
  FakeUserNotificationCenter notifications_;
  // Must come before settings_, which is built on it.
  platform::foundation::MemoryUserDefaults defaults_;
  AppSettings settings_{defaults_};
  // Must come before installedShare_, which takes its address.
  platform::sharing::testing::FakeShareService share_;
  platform::sharing::ScopedShareService installedShare_{&share_};
  std::shared_ptr<QuorvelSettingsViewController> page_;
};

TEST_F(SettingsPageTest, TheDiscoveryAddressIsKeptPerAccountUnderItsBase64Key) {
  // Trimming leaves "u1", the bytes 0x75 0x31, and two bytes encode to three base64 characters and
  // one pad: "dTE=". An id of white space only has no key.
  EXPECT_EQ(QuorvelSettingsViewController::discoveryURLKey(" u1\n"), "Quorvel.DiscoveryURL.dTE=");
  EXPECT_EQ(QuorvelSettingsViewController::discoveryURLKey(" \n"), std::nullopt);

  open();
  EXPECT_EQ(page_->title(), "设置");
  EXPECT_EQ(row(0, 0)->titleLabel()->text(), "发现页地址");
  EXPECT_EQ(subtitle(0, 0), "未配置");
  EXPECT_FALSE(row(0, 0)->chevronImageView()->isHidden());

  tap(0, 0);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->alertTitle(), "发现页地址");
  // The spaces and the line break are there to show that the address is stored trimmed.
  alert()->textFields().at(0)->setText("  https://find.example.test/home \n");
  ASSERT_TRUE(driver_.fireAlertAction("保存"));
  settle();
  EXPECT_EQ(defaults_.string("Quorvel.DiscoveryURL.dTE="), "https://find.example.test/home");
  EXPECT_EQ(subtitle(0, 0), "https://find.example.test/home");

  // The editor shows what is stored; an emptied field is stored empty.
  tap(0, 0);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->textFields().at(0)->text(), "https://find.example.test/home");
  alert()->textFields().at(0)->setText("   ");
  ASSERT_TRUE(driver_.fireAlertAction("保存"));
  settle();
  EXPECT_EQ(defaults_.string("Quorvel.DiscoveryURL.dTE="), "");
  EXPECT_EQ(subtitle(0, 0), "未配置");
}

TEST_F(SettingsPageTest, AnAdministratorsConfigurationLocksTheDiscoveryRow) {
  struct Case {
    bool enabled;
    std::optional<std::string> website;
    std::string subtitle, status, toast;
  };
  // The first two cases differ only in the address, which shows that a disabled configuration
  // hides it. The third is enabled, so there the address itself locks the row.
  const Case cases[] = {
      {false, std::nullopt, "已关闭", "管理员已关闭", "发现页已由管理员关闭"},
      {false, "https://admin.example.test", "已关闭", "管理员已关闭", "发现页已由管理员关闭"},
      {true, "https://admin.example.test", "https://admin.example.test", "管理端配置",
       "发现页地址已由管理员或代理配置"},
  };
  // The account has an address of its own from the start, so it would show up in the cases below
  // if the configuration failed to override it.
  defaults_.set("Quorvel.DiscoveryURL.dTE=", "https://mine.example.test");
  open();
  EXPECT_EQ(subtitle(0, 0), "https://mine.example.test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtitle);
    QuorvelDiscoveryConfig config;
    config.enabled = c.enabled;
    config.websiteURL = c.website;
    store_->discoveryConfig.set(config);
    storeChanged();
    EXPECT_EQ(subtitle(0, 0), c.subtitle);
    EXPECT_EQ(status(0, 0), c.status);
    EXPECT_TRUE(row(0, 0)->chevronImageView()->isHidden());
    tap(0, 0);
    EXPECT_FALSE(alert());
    EXPECT_EQ(lastToast(), c.toast);
    driver_.advance(3);
  }
  // Enabled without an address of its own: the account's address, editable.
  store_->discoveryConfig.set(QuorvelDiscoveryConfig{});
  storeChanged();
  EXPECT_EQ(subtitle(0, 0), "https://mine.example.test");
  EXPECT_EQ(status(0, 0), "");
  EXPECT_FALSE(row(0, 0)->chevronImageView()->isHidden());
}

// The page reads the administrator's configuration each time it appears,
// even one read a moment ago, so that a change made meanwhile shows there.
TEST_F(SettingsPageTest, AppearingReadsTheDiscoveryConfigurationEvenWhenFresh) {
  // Gives the store a recording client, whose log shows how often the configuration was requested.
  store_->apiClient.set({deps_.dependencies().makeAPIClient(
      AppEnvironment{AppEnvironment::Flavor::development, "https://api.example.test"})});
  RecordingAPIClient& client = *deps_.lastAPIClient();
  open();
  settle();
  ASSERT_EQ(client.log.count("fetchDiscoveryConfig"), 1u);
  QuorvelDiscoveryConfig closed;
  closed.enabled = false;
  client.log.last("fetchDiscoveryConfig")->succeed(std::any(closed));
  driver_.pump();
  EXPECT_EQ(subtitle(0, 0), "已关闭");

  // The second page shares the first one's store, which by now holds a configuration. A second
  // request therefore shows that the held value does not stop the read.
  navigation_->popViewControllerAnimated(false);
  settle();
  open();
  settle();
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 2u);
}

TEST_F(SettingsPageTest, TheBlackListRowCountsAndOpensTheBlackList) {
  open();
  EXPECT_EQ(subtitle(1, 3), "暂无屏蔽用户");
  store_->blockedUserIds.set({"a", "b", "c"});
  // Preference rows are redrawn by the page's own actions, not a store change.
  page_->tableView()->reloadData();
  driver_.pump();
  EXPECT_EQ(subtitle(1, 3), "已屏蔽 3 人");
  tap(1, 3);
  driver_.finishAnimations();
  EXPECT_TRUE(
      std::dynamic_pointer_cast<BlockedUsersViewController>(navigation_->topViewController()));
  popToRoot();
  // The same page goes back on the stack, so page_ and the row helpers stay valid.
  push(page_);
  tap(1, 5);
  driver_.finishAnimations();
  EXPECT_TRUE(
      std::dynamic_pointer_cast<QuorvelQuietHoursViewController>(navigation_->topViewController()));
}

TEST_F(SettingsPageTest, DoNotDisturbTurnsOnAsAGreenPillAndAFailureShowsItsCode) {
  open();
  EXPECT_EQ(status(1, 4), "未开启");
  tap(1, 4);
  RecordedCall* call = deps_.im.log.last("setGlobalSilent");
  ASSERT_TRUE(call);
  // The setting starts off, so the tap must ask for the opposite, true.
  EXPECT_TRUE(call->arg<bool>(0));
  call->succeed({});
  driver_.pump();
  EXPECT_EQ(lastToast(), "已开启全局免打扰");
  EXPECT_EQ(status(1, 4), "已开启");
  // The expected green is 34, 197, 94 out of 255, scaled to the 0 to 1 range of UIColor.
  EXPECT_EQ(row(1, 4)->statusLabel()->label()->textColor(),
            UIColor(34 / 255.0, 197 / 255.0, 94 / 255.0));
  driver_.advance(3);

  tap(1, 6);
  // The code 7 must turn up in the toast, and the row must keep its text because a failed change
  // does not take effect.
  deps_.im.log.last("setHiddenNotificationDetail")->fail(7);
  driver_.pump();
  EXPECT_EQ(lastToast(), "设置失败（7）");
  EXPECT_EQ(status(1, 6), "显示消息内容");
}

TEST_F(SettingsPageTest, ThePrivacySheetTicksTheCurrentPolicyOnly) {
  open();
  EXPECT_EQ(subtitle(1, 1), "允许全部方式");
  tap(1, 1);
  ASSERT_TRUE(alert());
  // The order is that of the list of all policies, with the cancel action last. Only the current
  // policy has a tick, so the title fired below has none.
  EXPECT_EQ(actionTitles(),
            (std::vector<std::string>{"✓ 允许全部方式", "隐藏手机号", "仅允许昵称搜索", "取消"}));
  ASSERT_TRUE(driver_.fireAlertAction("隐藏手机号"));
  settle();
  // The sheet is gone by now; the toast and the new subtitle depend on this reply alone.
  deps_.im.log.last("setUserSearchPrivacyPolicy")->succeed({});
  driver_.pump();
  EXPECT_EQ(lastToast(), "搜索隐私已更新");
  EXPECT_EQ(subtitle(1, 1), "隐藏手机号");
}

TEST_F(SettingsPageTest, NotificationPermissionIsAskedForOnlyWhileUndecided) {
  notifications_.status = AuthorizationStatus::notDetermined;
  // Makes the fake answer the coming request with a grant.
  notifications_.grants = true;
  open();
  EXPECT_EQ(status(1, 8), "尚未授权");
  tap(1, 8);
  using namespace platform::notifications;
  ASSERT_EQ(notifications_.authorizationOptions.size(), 1u);
  EXPECT_EQ(notifications_.authorizationOptions[0],
            unsigned(kAuthorizationAlert | kAuthorizationSound | kAuthorizationBadge));
  // The reply and the status read that follows it both pass through the main queue, so the row is
  // right only after pumping.
  driver_.pump();
  EXPECT_EQ(lastToast(), "系统通知已开启");
  EXPECT_EQ(status(1, 8), "已允许");
  EXPECT_EQ(share_.settingsOpened, 0);

  // The permission is now decided, so the second tap opens the system's settings and the number of
  // requests stays at one.
  tap(1, 8);
  EXPECT_EQ(notifications_.authorizationOptions.size(), 1u);
  EXPECT_EQ(share_.settingsOpened, 1);
}

TEST_F(SettingsPageTest, TheLogUploadRowRefusesWhileUploadingOrWithoutFiles) {
  struct Case {
    QuorvelLogUploadState state;
    std::string text;
  };
  const Case cases[] = {
      {QuorvelLogUploadState::idle(), "选择一个日志文件上传"},
      {QuorvelLogUploadState::uploading("a.xlog"), "正在上传 a.xlog"},
      {QuorvelLogUploadState::succeeded("a.xlog"), "上传成功：a.xlog"},
      {QuorvelLogUploadState::failed("网络错误"), "网络错误"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuorvelSettingsViewController::logUploadStatusText(c.state), c.text);
  }
  // The same texts go to the status pill, so the cell must tell a success from a failure by the
  // text alone.
  EXPECT_TRUE(ProfileSettingsCell::isPositiveStatus("上传成功：a.xlog"));
  EXPECT_FALSE(ProfileSettingsCell::isPositiveStatus("网络错误"));

  open();
  // The temporary home holds no logs, so the page gets an empty list. The 7 in the toast is
  // kLogUploadDays.
  tap(1, 7);
  EXPECT_FALSE(alert());
  EXPECT_EQ(lastToast(), "最近 7 天没有可上传的日志文件");
  driver_.advance(3);

  store_->logUploadState.set(QuorvelLogUploadState::uploading("a.xlog"));
  page_->tableView()->reloadData();
  driver_.pump();
  EXPECT_EQ(status(1, 7), "正在上传 a.xlog");
  // There are still no files, so this toast also shows that a running upload is checked before the
  // list is read.
  tap(1, 7);
  EXPECT_FALSE(alert());
  EXPECT_EQ(lastToast(), "日志正在上传，请稍候");
  driver_.advance(3);

  // The upload state is left as it was, so the toast shows that the login is checked before it.
  store_->loginSession.set(std::nullopt);
  tap(1, 7);
  EXPECT_EQ(lastToast(), "请先登录后再上传日志");
}

TEST_F(SettingsPageTest, AChosenLogIsAnnouncedWithItsSizeAndItsResultShown) {
  const std::string folder = home_.path() + "/Documents/log";
  std::filesystem::create_directories(folder);
  // 1536 bytes are 1.5 times 1024, which gives the "1.5 KB" expected in the toast.
  std::string bytes(1536, 'x');
  bytes[0] = 0x06;  // an encrypted log's block marker
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the page lists it.
  std::ofstream(folder + "/2026-12-16.qlog", std::ios::binary) << bytes;
  store_->apiClient.set({deps_.dependencies().makeAPIClient(
      AppEnvironment{AppEnvironment::Flavor::development, "https://api.example.test"})});
  open();
  tap(1, 7);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->alertTitle(), "选择要上传的日志");
  EXPECT_EQ(actionTitles(), (std::vector<std::string>{"上传 2026-12-16.qlog", "取消"}));
  ASSERT_TRUE(driver_.fireAlertAction("上传 2026-12-16.qlog"));
  settle();
  EXPECT_EQ(lastToast(), "正在上传 2026-12-16.qlog（1.5 KB）");
  RecordedCall* sent = deps_.lastAPIClient()->log.last("uploadLogs");
  ASSERT_TRUE(sent);
  sent->failWith(std::any(QuorvelClientError::transport("offline")));
  driver_.pump();
  // rfind with position 0 tests for a prefix; the rest of the message is left open here.
  EXPECT_EQ(lastToast().rfind("日志上传失败：", 0), 0u);
  page_->tableView()->reloadData();
  driver_.pump();
  // The pill shows the failure text bare while the toast puts a prefix before it, so adding the
  // prefix must make the two equal.
  EXPECT_EQ("日志上传失败：" + status(1, 7), lastToast());
}

TEST_F(SettingsPageTest, Screenshot) {
  // The values are set before the page opens, so the first draw already has them and no reload is
  // needed.
  store_->blockedUserIds.set({"a", "b", "c"});
  store_->isGlobalSilent.set(true);
  notifications_.status = AuthorizationStatus::authorized;
  open();
  driver_.finishAnimations();
  EXPECT_TRUE(screenshot("settings_page"));
}

}  // namespace
