/*
 * Draws a two-section settings table from values held by the session store, the app settings and
 * the notification center, and sends taps back to them. Cells are built afresh from those values,
 * so a change becomes visible only when its rows are reloaded. Row numbers link cellForRowAt,
 * didSelectRowAt and numberOfRowsInSection, so the three must change together. Replies can come
 * after the page is closed, so most callbacks hold it weakly and lock it on arrival; two hold it
 * strongly so that their result is still reported.
 */
#include "Quorvel/Profile/QuorvelSettingsViewController.h"

#include <vector>

#include "Quorvel/APIClient/QuorvelLogCollector.h"
#include "Quorvel/AppShell/QuorvelDiscoveryAddressField.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/BlockedUsersViewController.h"
#include "Quorvel/Profile/ProfileByteCountText.h"
#include "Quorvel/Profile/ProfileSettingsCell.h"
#include "Quorvel/Profile/QuorvelQuietHoursViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/whitespace.h"
#include "platform/sharing/share_service.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using platform::dispatch::Async;
using platform::dispatch::StartMainActorTask;
using platform::foundation::TrimmingWhitespaceAndNewlines;
using platform::notifications::AuthorizationStatus;

namespace {

using SettingsPage = QuorvelSettingsViewController;

// The static cast is unchecked, so pass only weak pointers made from a settings page. An expired
// pointer locks to null and stays null through the cast, which is what callers test for.
std::shared_ptr<SettingsPage> SettingsLock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<SettingsPage>(weak.lock());
}

// Puts the operation before the code: "设置" with code 7 becomes "设置失败（7）". A failed result that
// carries no error object is shown as -1.
std::string FailureText(const char* operation, const QuorvelIMResult<QuorvelNothing>& result) {
  const int64_t code = result.error ? result.error->code : -1;
  return std::string(operation) + "失败（" + std::to_string(code) + "）";
}

}  // namespace

// The table exists from construction on, but has no data source until setUpTable runs.
SettingsPage::QuorvelSettingsViewController(
    std::shared_ptr<QuorvelSessionStore> store,
    platform::notifications::UserNotificationCenter& notifications, AppSettings& settings)
    : BaseViewController(std::move(store)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      notifications_(notifications),
      settings_(settings) {}

// The permission reply arrives later, so the last row shows the field's initial text until
// applyNotificationSettings replaces it.
void SettingsPage::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("设置");
  navigationItem().setTitle("设置");
  setUpTable();
  readNotificationSettings();
}

// The permission is read again at each appearance because it is held by the system and can change
// while the page is covered.
void SettingsPage::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  readNotificationSettings();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  StartMainActorTask([weak]() -> Async<void> {
    auto self = SettingsLock(weak);
    if (!self) co_return;
    // The coroutine keeps the store and drops the page before it waits, so a slow request cannot
    // keep a closed page alive.
    std::shared_ptr<QuorvelSessionStore> store = self->store();
    self.reset();
    // True asks for a new read even when the store already holds a recent configuration. The
    // result is not used here; the discovery row reads it from the store.
    co_await store->refreshDiscoveryConfig(true);
  });
}

void SettingsPage::storeDidChange() {
  // A change that comes before the view is loaded needs no redraw, since the first draw reads the
  // store's current values.
  if (isViewLoaded()) tableView_->reloadSections({0}, UITableViewRowAnimation::none);
}

void SettingsPage::setUpTable() {
  // Needs the page to be owned by a shared_ptr already, so this setup cannot move into the
  // constructor.
  auto self = SettingsLock(weak_from_this());
  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
  tableView_->setBackgroundColor(Theme::background());
  tableView_->setSeparatorColor(Theme::separator());
  tableView_->setSeparatorInset({0, 74, 0, 0});
  tableView_->setEstimatedRowHeight(76);
  tableView_->setContentInset({0, 0, 20, 0});
  tableView_->setVerticalScrollIndicatorInsets({0, 0, 20, 0});
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setAccessibilityIdentifier("settingsTable");
  // The table starts below the top safe area: with bounds 800 high and an inset of 50, it sits at
  // y 50 and is 750 high. The inset is read only here; later size changes are left to the
  // autoresizing mask.
  const CGRect b = view()->bounds();
  const double top = view()->safeAreaInsets().top;
  tableView_->setFrame({0, top, b.width, b.height - top});
  tableView_->setAutoresizingMask(UIViewAutoresizingFill);
  view()->addSubview(tableView_);
}

// Signed out gives an empty id, for which discoveryURLKey returns no key.
std::string SettingsPage::currentUserId() const {
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  return session ? session->userId : std::string();
}

std::optional<std::string> SettingsPage::discoveryURLKey(const std::string& userId) {
  return AppSettings::discoveryURLKey(userId);
}

// The order of the checks sets the precedence: a disabled configuration hides every address, then
// the administrator's address wins, and only then is the account's own one used. A configuration
// that is disabled but has an address therefore still yields an empty text.
std::string SettingsPage::discoveryWebsiteText() const {
  const std::optional<QuorvelDiscoveryConfig>& config = store()->discoveryConfig.get();
  if (config && !config->enabled) return "";
  if (config && config->websiteURL) return *config->websiteURL;
  // Reached when no configuration has been read, or when it is enabled without an address. With
  // nobody signed in there is no key, and so no address.
  std::optional<std::string> key = discoveryURLKey(currentUserId());
  if (!key) return "";
  return TrimmingWhitespaceAndNewlines(settings_.defaults().string(*key).value_or(""));
}

// Until a configuration has been read the row counts as editable. This must agree with
// discoveryWebsiteText: the user may edit exactly when the account's own address is the one in
// use.
bool SettingsPage::canEditDiscoveryURL() const {
  const std::optional<QuorvelDiscoveryConfig>& config = store()->discoveryConfig.get();
  if (!config) return true;
  return config->enabled && !config->websiteURL;
}

// No value means the row has no status to show. Disabled is tested before the address, so a
// configuration with both is reported as closed.
std::optional<std::string> SettingsPage::discoveryStatusText() const {
  const std::optional<QuorvelDiscoveryConfig>& config = store()->discoveryConfig.get();
  if (!config) return std::nullopt;
  if (!config->enabled) return "管理员已关闭";
  if (config->websiteURL) return "管理端配置";
  return std::nullopt;
}

std::string SettingsPage::policyText(QuorvelSearchPrivacyPolicy policy) {
  switch (policy) {
    case QuorvelSearchPrivacyPolicy::allowAllIdentifiers:
      return "允许全部方式";
    case QuorvelSearchPrivacyPolicy::hideMobile:
      return "隐藏手机号";
    case QuorvelSearchPrivacyPolicy::hideAllIdentifiers:
      return "仅允许昵称搜索";
  }
  // Reached only by a value outside the named enumerators. Leaving out a default case lets a
  // compiler warn when a new policy is not handled above.
  return "允许全部方式";
}

// The state's text is a file name during and after a successful upload, but the whole message
// after a failure, so the failed case adds no prefix.
std::string SettingsPage::logUploadStatusText(const QuorvelLogUploadState& state) {
  using Case = QuorvelLogUploadState::Case;
  switch (state.kind) {
    case Case::idle:
      return "选择一个日志文件上传";
    case Case::uploading:
      return "正在上传 " + state.text;
    case Case::succeeded:
      return "上传成功：" + state.text;
    case Case::failed:
      return state.text;
  }
  return "选择一个日志文件上传";
}

int SettingsPage::numberOfRowsInSection(UITableView&, int section) {
  if (section == 0) return 1;
  // Rows 0 to 7 have their own cases in both switches and row 8 falls to their default, so a tenth
  // row needs a case in each.
  if (section == 1) return 9;
  return 0;
}

std::shared_ptr<UIView> SettingsPage::viewForHeaderInSection(UITableView& table, int section) {
  if (section != 0 && section != 1) return nullptr;
  auto header = std::make_shared<UIView>();
  auto label = std::make_shared<UILabel>();
  label->setText(section == 0 ? "发现页" : "偏好");
  label->setTextColor(Theme::textSecondary());
  label->setFont(Theme::medium12());
  const double width = table.bounds().width;
  // The label gets a 20 point margin on each side and ends 6 points above the header's bottom: a
  // label 15 high starts at 28 - 6 - 15 = 7. The clamp keeps its width from going negative while
  // the table is narrower than 40. The 28 must match heightForHeaderInSection.
  const double height = label->sizeThatFits({width - 40, 28}).height;
  label->setFrame({20, 28 - 6 - height, std::max(0.0, width - 40), height});
  header->setFrame({0, 0, width, 28});
  header->addSubview(label);
  return header;
}

// In each configure call the fourth argument is the status text, absent for none, and the last one
// decides whether the chevron shows. Rows that act in place pass false; rows that open a screen, a
// sheet or the system's settings pass true.
std::shared_ptr<UITableViewCell> SettingsPage::cellForRowAt(UITableView&,
                                                            const NSIndexPath& indexPath) {
  auto cell = std::make_shared<ProfileSettingsCell>();
  auto asset = [](const char* name) { return UIImage::imageNamed(name); };
  auto symbol = [](const char* name) { return UIImage::systemImageNamed(name); };
  QuorvelSessionStore& store = *this->store();
  if (indexPath.section == 0) {
    const std::string text = discoveryWebsiteText();
    const std::optional<QuorvelDiscoveryConfig>& config = store.discoveryConfig.get();
    std::string subtitle = text;
    // An empty address has two causes, and the configuration tells them apart: closed by the
    // administrator, or simply never set.
    if (subtitle.empty()) subtitle = config && !config->enabled ? "已关闭" : "未配置";
    cell->configure(asset("icon_browser"), "发现页地址", subtitle, discoveryStatusText(),
                    canEditDiscoveryURL());
    cell->setAccessibilityIdentifier("discoveryWebsiteSettings");
    return cell;
  }
  switch (indexPath.row) {
    case 0:
      cell->configure(asset("icon_refresh"), "刷新资料", "重新获取联系人、群聊和在线状态",
                      std::nullopt, false);
      break;
    case 1:
      cell->configure(asset("icon_search"), "谁可以搜索到我",
                      policyText(store.userSearchPrivacyPolicy.get()), std::nullopt, true);
      break;
    case 2:
      cell->configure(asset("icon_message_circle"), "消息样式预览", "查看气泡、卡片与状态效果",
                      std::nullopt, true);
      break;
    case 3: {
      const size_t blocked = store.blockedUserIds.get().size();
      cell->configure(symbol("person.crop.circle.badge.xmark"), "黑名单",
                      blocked == 0 ? "暂无屏蔽用户" : "已屏蔽 " + std::to_string(blocked) + " 人",
                      std::nullopt, true);
      break;
    }
    case 4:
      cell->configure(symbol("bell.slash"), "全局免打扰", "控制所有会话的提醒",
                      store.isGlobalSilent.get() ? "已开启" : "未开启", false);
      break;
    case 5:
      cell->configure(symbol("moon.zzz"), "夜间免打扰", "按时间段关闭消息提醒",
                      store.quietHours.get().summaryText(), true);
      cell->setAccessibilityIdentifier("quietHoursSettings");
      break;
    case 6:
      cell->configure(symbol("bell.badge"), "通知内容", "控制锁屏和横幅中的消息预览",
                      store.isHiddenNotificationDetail.get() ? "隐藏消息预览" : "显示消息内容",
                      false);
      break;
    case 7:
      cell->configure(asset("icon_failed"), "上传日志", "选择具体日志文件，上传后可在管理台排查",
                      logUploadStatusText(store.logUploadState.get()), true);
      cell->setAccessibilityIdentifier("uploadExceptionLogs");
      break;
    // Row 8. Its status comes from a field of the page rather than from the store, so it is as
    // recent as the last permission reply.
    default:
      cell->configure(symbol("bell.badge.fill"), "系统通知", "管理系统通知授权",
                      systemNotificationStatus_, true);
      cell->setAccessibilityIdentifier("systemNotificationSettings");
      break;
  }
  return cell;
}

void SettingsPage::didSelectRowAt(UITableView& table, const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, true);
  if (indexPath.section == 0) {
    // A locked row still answers a tap, with a toast that gives the reason. No configuration at
    // all counts as editable, so past this line one exists and is either disabled or has its own
    // address.
    if (canEditDiscoveryURL()) return editDiscoveryURL();
    const std::optional<QuorvelDiscoveryConfig>& config = store()->discoveryConfig.get();
    return showToast(config && !config->enabled ? "发现页已由管理员关闭"
                                                : "发现页地址已由管理员或代理配置");
  }
  switch (indexPath.row) {
    case 0:
      // The toast follows at once and reports only that the reload was started; nothing here waits
      // for its end.
      store()->reloadSocialState(true, true);
      return showToast("已开始刷新资料");
    case 1:
      return chooseSearchPrivacy();
    case 2:
      if (messagePreview_) push(messagePreview_(store()));
      return;
    case 3:
      return push(std::make_shared<BlockedUsersViewController>(store()));
    case 4:
      return toggleGlobalSilent();
    case 5:
      return push(std::make_shared<QuorvelQuietHoursViewController>(store()));
    case 6:
      return toggleHiddenNotificationDetail();
    case 7:
      return chooseLogToUpload();
    default:
      return openSystemNotificationSettings();
  }
}

// Without a navigation controller the new screen is simply dropped.
void SettingsPage::push(Screen screen) {
  if (UINavigationController* navigation = navigationController()) {
    navigation->pushViewController(std::move(screen), true);
  }
}

void SettingsPage::editDiscoveryURL() {
  // Checked again because the method is public and can be reached without going through the row.
  if (!canEditDiscoveryURL()) return;
  // The id is fixed when the editor opens, so an address is saved for the account it was typed for
  // even if the login changes while the alert is up.
  const std::string userId = currentUserId();
  std::optional<std::string> key = discoveryURLKey(userId);
  const std::string stored = key ? settings_.defaults().string(*key).value_or("") : "";
  auto alert = UIAlertController::make("发现页地址", "在这里配置发现页要打开的网址。",
                                       UIAlertControllerStyle::alert);
  alert->addTextField(
      [stored](UITextField& field) { ConfigureDiscoveryAddressField(field, stored); });
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The alert owns its actions, so a strong pointer to it inside the handler would form a cycle
  // and neither would be freed.
  std::weak_ptr<UIAlertController> weakAlert = alert;
  alert->addAction(UIAlertAction::make(
      "保存", UIAlertActionStyle::defaultStyle, [weak, weakAlert, userId](auto&) {
        auto self = SettingsLock(weak);
        auto shown = weakAlert.lock();
        if (!self || !shown) return;
        const std::string typed =
            shown->textFields().empty() ? "" : shown->textFields().front()->text();
        self->saveDiscoveryURL(typed, userId);
      }));
  present(alert, true);
}

void SettingsPage::saveDiscoveryURL(const std::string& typed, const std::string& userId) {
  settings_.setDiscoveryURL(typed, userId);
  // The address lives in the user defaults, not in the store, so the page redraws itself here.
  tableView_->reloadData();
}

void SettingsPage::chooseSearchPrivacy() {
  auto sheet = UIAlertController::make(
      "谁可以搜索到我", "该设置只限制用户 ID、登录名和手机号；昵称模糊搜索始终可用。",
      UIAlertControllerStyle::actionSheet);
  const QuorvelSearchPrivacyPolicy current = store()->userSearchPrivacyPolicy.get();
  // Serves only to make the weak pointers below; it ends with this call and is not held by the
  // sheet's handlers.
  std::shared_ptr<SettingsPage> self = SettingsLock(weak_from_this());
  for (QuorvelSearchPrivacyPolicy policy : kQuorvelSearchPrivacyPolicyAllCases) {
    // The tick marks the policy that was current when the sheet opened, for example "✓ 允许全部方式",
    // and the other titles stay plain.
    const std::string title = (policy == current ? "✓ " : "") + policyText(policy);
    std::weak_ptr<UIViewController> weak = self;
    sheet->addAction(
        UIAlertAction::make(title, UIAlertActionStyle::defaultStyle, [weak, policy](auto&) {
          auto page = SettingsLock(weak);
          if (!page) return;
          // The page waits for the store's answer, so the toast is not lost.
          page->store()->setUserSearchPrivacyPolicy(
              policy, [page](QuorvelIMResult<QuorvelNothing> result) {
                // A failure leaves before the reload, so the row keeps the text it had.
                if (!result.ok()) return page->showToast(FailureText("更新", result));
                page->tableView_->reloadData();
                page->showToast("搜索隐私已更新");
              });
        }));
  }
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}

void SettingsPage::toggleGlobalSilent() {
  // The wanted value is worked out once and captured, so the toast names what this tap asked for,
  // whatever the store holds when the reply comes.
  const bool silent = !store()->isGlobalSilent.get();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->setGlobalSilent(silent, [weak, silent](QuorvelIMResult<QuorvelNothing> result) {
    auto self = SettingsLock(weak);
    if (!self) return;
    if (!result.ok()) return self->showToast(FailureText("设置", result));
    self->tableView_->reloadData();
    self->showToast(silent ? "已开启全局免打扰" : "已关闭全局免打扰");
  });
}

// Works like toggleGlobalSilent: the table is reloaded only after success, and a closed page
// ignores the reply.
void SettingsPage::toggleHiddenNotificationDetail() {
  const bool hidden = !store()->isHiddenNotificationDetail.get();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->setHiddenNotificationDetail(
      hidden, [weak, hidden](QuorvelIMResult<QuorvelNothing> result) {
        auto self = SettingsLock(weak);
        if (!self) return;
        if (!result.ok()) return self->showToast(FailureText("设置", result));
        self->tableView_->reloadData();
        self->showToast(hidden ? "已隐藏通知内容" : "已显示通知内容");
      });
}

void SettingsPage::readNotificationSettings() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  notifications_.getNotificationSettings([weak](AuthorizationStatus status) {
    // The center may reply on a thread of its own, while the table may be touched only on the main
    // one. The page is locked inside the inner block, so its last reference cannot be released on
    // the other thread.
    platform::dispatch::MainQueue().Async([weak, status] {
      if (auto self = SettingsLock(weak)) self->applyNotificationSettings(status);
    });
  });
}

void SettingsPage::applyNotificationSettings(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::notDetermined:
      systemNotificationStatus_ = "尚未授权";
      break;
    case AuthorizationStatus::denied:
      systemNotificationStatus_ = "已关闭";
      break;
    // Provisional and ephemeral grants also let notifications through, so they read the same as a
    // full one.
    case AuthorizationStatus::authorized:
    case AuthorizationStatus::provisional:
    case AuthorizationStatus::ephemeral:
      systemNotificationStatus_ = "已允许";
      break;
    default:
      systemNotificationStatus_ = "未配置";
      break;
  }
  // The status is kept beside its text because openSystemNotificationSettings decides by it. Both
  // are set before the reload, which reads the text in cellForRowAt.
  systemNotificationAuthorizationStatus_ = status;
  if (isViewLoaded()) tableView_->reloadSections({1}, UITableViewRowAnimation::none);
}

void SettingsPage::openSystemNotificationSettings() {
  // The system shows its permission prompt only while the user has not decided; after that a
  // change can be made only in the system's settings. The field starts as notDetermined, so a tap
  // before the first reply takes the request path too.
  if (systemNotificationAuthorizationStatus_ != AuthorizationStatus::notDetermined) {
    platform::sharing::ShareService::shared().openApplicationSettings(nullptr);
    return;
  }
  std::weak_ptr<UIViewController> weak = weak_from_this();
  using namespace platform::notifications;
  notifications_.requestAuthorization(
      kAuthorizationAlert | kAuthorizationSound | kAuthorizationBadge,
      [weak](bool granted, std::optional<std::string> error) {
        // Only the fact that an error occurred crosses to the main queue, since the toast does not
        // show its text.
        platform::dispatch::MainQueue().Async([weak, granted, failed = error.has_value()] {
          auto self = SettingsLock(weak);
          if (!self) return;
          // The row is filled from a new read of the settings rather than from the granted flag,
          // so it shows the exact status the center reports.
          self->readNotificationSettings();
          self->showToast(granted && !failed ? "系统通知已开启" : "系统通知未开启");
        });
      });
}

void SettingsPage::chooseLogToUpload() {
  QuorvelSessionStore& store = *this->store();
  // The checks run from cheapest to dearest, and the first that fails names the reason: not signed
  // in, an upload under way, an unreadable list, an empty list. Files are collected only when an
  // upload could start.
  if (!store.loginSession.get()) return showToast("请先登录后再上传日志");
  if (store.logUploadState.get().kind == QuorvelLogUploadState::Case::uploading) {
    return showToast("日志正在上传，请稍候");
  }
  const std::string days = std::to_string(kLogUploadDays);
  auto files = store.collectLogFiles(kLogUploadDays);
  // An unreadable list and an empty one get different messages, and the value is used only after
  // ok() has passed.
  if (!files.ok()) return showToast("读取日志列表失败：" + files.errorDescription());
  if (files.value->empty()) return showToast("最近 " + days + " 天没有可上传的日志文件");
  auto sheet = UIAlertController::make(
      "选择要上传的日志",
      "仅显示最近 " + days + " 天的 Qlog 加密归档。日志只用于排查 Quorvel 问题。",
      UIAlertControllerStyle::actionSheet);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Each handler takes its own copy of the descriptor, because the list ends with this call and
  // the tap comes later.
  for (const QuorvelLogFileDescriptor& file : *files.value) {
    sheet->addAction(
        UIAlertAction::make("上传 " + file.displayName, UIAlertActionStyle::defaultStyle,
                            [weak, file, size = ProfileByteCountText(file.size)](auto&) {
                              if (auto self = SettingsLock(weak)) self->uploadLog(file, size);
                            }));
  }
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}

void SettingsPage::uploadLog(const QuorvelLogFileDescriptor& file, const std::string& sizeText) {
  showToast("正在上传 " + file.displayName + "（" + sizeText + "）");
  // Held strongly across the wait, unlike in viewDidAppear, so the page stays alive until the
  // upload ends and can report its result.
  std::shared_ptr<SettingsPage> self = SettingsLock(weak_from_this());
  // The file is copied into the task because the reference belongs to the caller and may be gone
  // when the task resumes.
  StartMainActorTask([self, file]() -> Async<void> {
    QuorvelLogUploadState state = co_await self->store()->uploadClientLog(file);
    using Case = QuorvelLogUploadState::Case;
    // States other than succeeded and failed end without a second toast.
    if (state.kind == Case::succeeded) self->showToast("日志上传成功：" + state.text);
    if (state.kind == Case::failed) self->showToast("日志上传失败：" + state.text);
  });
}
