// The main screen after login: the messages, friends, discovery and profile
// tabs, each in its own navigation stack; the unread badges and the
// application icon badge; the alert for the store's error text; and the
// entry that opens a conversation on the messages tab.
#ifndef QUORVEL_APP_BASETABBARCONTROLLER_H_
#define QUORVEL_APP_BASETABBARCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/AppContext.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/tab_bar_controller.h"

class BaseTabBarController : public platform::uikit::UITabBarController {
 public:
  BaseTabBarController(AppContext& context, std::function<void()> onLogout);
  ~BaseTabBarController() override;

  const std::optional<std::string>& displayedError() const { return displayedError_; }

  void viewDidLoad() override;
  void handleStoreDidChange();
  void updateBadges();
  void presentStoreErrorIfNeeded();
  // Shows the messages tab at its list and pushes the conversation of
  // |conversationKey| when the store knows it.
  void openConversation(const std::string& conversationKey);

  // "99+" from 100 on, none below 1.
  static std::optional<std::string> badgeText(int64_t count);

 private:
  std::vector<std::shared_ptr<platform::uikit::UIViewController>> makeTabs();
  std::shared_ptr<platform::uikit::UIViewController> makeTab(
      std::shared_ptr<platform::uikit::UIViewController> screen, const std::string& title,
      const std::string& iconName);

  AppContext& context_;
  std::function<void()> onLogout_;
  std::optional<std::string> displayedError_;
  platform::foundation::NotificationCenter::Token observer_;
};

#endif  // QUORVEL_APP_BASETABBARCONTROLLER_H_
