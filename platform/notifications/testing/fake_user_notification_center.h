// A notification center for tests: it keeps the requests it is given as
// pending until the test delivers them, answers the permission calls with a
// status of the test's choosing, and lets the test present notifications to
// the delegate and choose them as a person would.
#ifndef PLATFORM_NOTIFICATIONS_TESTING_FAKE_USER_NOTIFICATION_CENTER_H_
#define PLATFORM_NOTIFICATIONS_TESTING_FAKE_USER_NOTIFICATION_CENTER_H_

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications/user_notification_center.h"

namespace platform::notifications {

class FakeUserNotificationCenter : public UserNotificationCenter {
 public:
  void setDelegate(UserNotificationCenterDelegate* delegate) override { delegate_ = delegate; }
  UserNotificationCenterDelegate* delegate() const { return delegate_; }

  void getNotificationSettings(std::function<void(AuthorizationStatus)> completion) override {
    ++settingsRequests;
    completion(status);
  }
  void requestAuthorization(
      unsigned options,
      std::function<void(bool granted, std::optional<std::string> error)> completion) override {
    authorizationOptions.push_back(options);
    if (grants) status = AuthorizationStatus::authorized;
    completion(grants, std::nullopt);
  }

  void add(const NotificationRequest& request) override {
    removePendingNotificationRequests({request.identifier});
    pending.push_back(request);
    ++added;
  }
  void removePendingNotificationRequests(const std::vector<std::string>& identifiers) override {
    std::erase_if(pending, [&](const NotificationRequest& r) { return Contains(identifiers, r); });
  }
  void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override {
    for (const std::string& id : identifiers) removedDelivered.push_back(id);
    std::erase_if(delivered,
                  [&](const NotificationRequest& r) { return Contains(identifiers, r); });
  }

  // The options the delegate answers for |content|; none without a delegate.
  std::optional<unsigned> present(const NotificationContent& content) {
    if (delegate_ == nullptr) return std::nullopt;
    std::optional<unsigned> answer;
    delegate_->willPresentNotification(UNNotification{{"", content, 0}},
                                       [&answer](unsigned options) { answer = options; });
    return answer;
  }
  // A person chooses a notification with |userInfo|; true once the delegate
  // called the completion.
  bool choose(const nlohmann::json& userInfo) {
    if (delegate_ == nullptr) return false;
    NotificationContent content;
    content.userInfo = userInfo;
    bool completed = false;
    delegate_->didReceiveNotificationResponse(
        NotificationResponse{UNNotification{{"", content, 0}}}, [&completed] { completed = true; });
    return completed;
  }

  AuthorizationStatus status = AuthorizationStatus::notDetermined;
  bool grants = true;
  int settingsRequests = 0;
  std::vector<unsigned> authorizationOptions;
  int added = 0;
  std::vector<NotificationRequest> pending;
  std::vector<NotificationRequest> delivered;
  std::vector<std::string> removedDelivered;

 private:
  static bool Contains(const std::vector<std::string>& ids, const NotificationRequest& r) {
    return std::find(ids.begin(), ids.end(), r.identifier) != ids.end();
  }
  UserNotificationCenterDelegate* delegate_ = nullptr;
};

}  // namespace platform::notifications

#endif  // PLATFORM_NOTIFICATIONS_TESTING_FAKE_USER_NOTIFICATION_CENTER_H_
