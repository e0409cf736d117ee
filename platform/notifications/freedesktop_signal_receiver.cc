/*
 * Forwards each signal's slot call to the callback set for it, and drops the signal while none is
 * set.
 */
#include "platform/notifications/freedesktop_signal_receiver.h"

namespace platform::notifications {

void FreedesktopSignalReceiver::actionInvoked(uint id, const QString& action) {
  if (onActionInvoked) onActionInvoked(id, action.toStdString());
}

void FreedesktopSignalReceiver::notificationClosed(uint id, uint /*reason*/) {
  if (onClosed) onClosed(id);
}

}  // namespace platform::notifications
