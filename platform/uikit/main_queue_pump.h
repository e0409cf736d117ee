// Runs the main queue on the toolkit's event loop: every post wakes the loop,
// which runs what is ready and arms one timer for the next delayed task.
#ifndef PLATFORM_UIKIT_MAIN_QUEUE_PUMP_H_
#define PLATFORM_UIKIT_MAIN_QUEUE_PUMP_H_

#include "platform/dispatch/run_loop.h"

namespace platform::uikit {

class MainQueuePump {
 public:
  // Call on the GUI thread, with the QApplication made; |loop| must outlive
  // Uninstall.
  static void Install(dispatch::RunLoop& loop);
  static void Uninstall();
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_MAIN_QUEUE_PUMP_H_
