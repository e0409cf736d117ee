// What a local notification carries: its content, the request that asks for
// it to be shown after a delay, the notification once shown, and a person's
// answer to it.
#ifndef PLATFORM_NOTIFICATIONS_NOTIFICATION_REQUEST_H_
#define PLATFORM_NOTIFICATIONS_NOTIFICATION_REQUEST_H_

#include <string>

#include "nlohmann/json.hpp"

namespace platform::notifications {

struct NotificationContent {
  std::string title;
  std::string body;
  // The desktop's default message sound.
  bool playsDefaultSound = false;
  // Notifications of one thread are grouped together.
  std::string threadIdentifier;
  // A JSON object; a remote push puts its own keys here (some inside "data").
  nlohmann::json userInfo = nlohmann::json::object();
};

struct NotificationRequest {
  // A request replaces a pending one with the same identifier.
  std::string identifier;
  NotificationContent content;
  // Seconds from the add to the showing.
  double timeInterval = 0;
};

struct UNNotification {
  NotificationRequest request;
};

inline constexpr char kDefaultActionIdentifier[] = "default";

struct NotificationResponse {
  UNNotification notification;
  // kDefaultActionIdentifier when the notification itself was chosen.
  std::string actionIdentifier = kDefaultActionIdentifier;
};

}  // namespace platform::notifications

#endif  // PLATFORM_NOTIFICATIONS_NOTIFICATION_REQUEST_H_
