// "设置": the discovery address of the account, and the user's preferences
// (profile refresh, search privacy, message style preview, black list,
// do-not-disturb, quiet hours, notification content, log upload, the
// system's notification permission). Values come from the store, the app
// settings and the notification center; every change goes through them.
// A store change redraws only the discovery row; the preference rows are
// redrawn by the actions that change them.
#ifndef QUORVEL_PROFILE_QUORVELSETTINGSVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_QUORVELSETTINGSVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/NativeBridge/QuorvelSearchPrivacyPolicy.h"
#include "Quorvel/SessionStore/QuorvelLogUploadState.h"
#include "platform/notifications/user_notification_center.h"
#include "platform/uikit/table_view.h"

struct QuorvelLogFileDescriptor;

class QuorvelSettingsViewController : public BaseViewController,
                                      public platform::uikit::UITableViewDataSource,
                                      public platform::uikit::UITableViewDelegate {
 public:
  using Screen = std::shared_ptr<platform::uikit::UIViewController>;
  static constexpr char kDiscoveryURLKeyPrefix[] = "Quorvel.DiscoveryURL.";
  static constexpr int kLogUploadDays = 7;
  static constexpr int kLogUploadRow = 7;

  // |notifications| and |settings| must outlive the page.
  explicit QuorvelSettingsViewController(
      std::shared_ptr<QuorvelSessionStore> store,
      platform::notifications::UserNotificationCenter& notifications =
          platform::notifications::UserNotificationCenter::current(),
      AppSettings& settings = AppSettings::shared());

  // The message style preview that row 1, 2 pushes; without one the row
  // does nothing.
  void setMessagePreview(std::function<Screen(std::shared_ptr<QuorvelSessionStore>)> make) {
    messagePreview_ = std::move(make);
  }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void storeDidChange() override;

  // The user-defaults key of |userId|'s own discovery address; none for an
  // id that is empty once trimmed.
  static std::optional<std::string> discoveryURLKey(const std::string& userId);
  std::string discoveryWebsiteText() const;
  bool canEditDiscoveryURL() const;
  std::optional<std::string> discoveryStatusText() const;
  void editDiscoveryURL();
  void chooseSearchPrivacy();
  static std::string policyText(QuorvelSearchPrivacyPolicy policy);
  void openSystemNotificationSettings();
  void applyNotificationSettings(platform::notifications::AuthorizationStatus status);

  // The log upload row.
  static std::string logUploadStatusText(const QuorvelLogUploadState& state);
  void chooseLogToUpload();
  void uploadLog(const QuorvelLogFileDescriptor& file, const std::string& sizeText);

  const std::string& systemNotificationStatus() const { return systemNotificationStatus_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }

  int numberOfSections(platform::uikit::UITableView&) override { return 2; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&, int) override {
    return 28;
  }

 private:
  void setUpTable();
  void readNotificationSettings();
  void saveDiscoveryURL(const std::string& typed, const std::string& userId);
  void toggleGlobalSilent();
  void toggleHiddenNotificationDetail();
  void push(Screen screen);
  std::string currentUserId() const;

  std::shared_ptr<platform::uikit::UITableView> tableView_;
  platform::notifications::UserNotificationCenter& notifications_;
  AppSettings& settings_;
  std::string systemNotificationStatus_ = "检查中";
  platform::notifications::AuthorizationStatus systemNotificationAuthorizationStatus_ =
      platform::notifications::AuthorizationStatus::notDetermined;
  std::function<Screen(std::shared_ptr<QuorvelSessionStore>)> messagePreview_;
};

#endif  // QUORVEL_PROFILE_QUORVELSETTINGSVIEWCONTROLLER_H_
