// Receives the two signals of the desktop's notification service and hands
// them to plain callbacks (the bus delivers signals to slots only).
#ifndef PLATFORM_NOTIFICATIONS_FREEDESKTOP_SIGNAL_RECEIVER_H_
#define PLATFORM_NOTIFICATIONS_FREEDESKTOP_SIGNAL_RECEIVER_H_

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::notifications {

class FreedesktopSignalReceiver : public QObject {
  Q_OBJECT

 public:
  std::function<void(uint32_t id, const std::string& action)> onActionInvoked;
  std::function<void(uint32_t id)> onClosed;

 public slots:
  void actionInvoked(uint id, const QString& action);
  void notificationClosed(uint id, uint reason);
};

}  // namespace platform::notifications

#endif  // PLATFORM_NOTIFICATIONS_FREEDESKTOP_SIGNAL_RECEIVER_H_
