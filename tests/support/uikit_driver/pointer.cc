/*
 * Looks the view up through the driver, presses the window at the point of it, then pumps so the
 * press's queued work runs before returning.
 */
#include "tests/support/uikit_driver/pointer.h"

#include "platform/uikit/testing/native_events.h"

namespace quorvel::testing {

bool PressThroughWindow(UIKitDriver& driver, const std::string& identifier,
                        platform::uikit::CGPoint point) {
  std::shared_ptr<platform::uikit::UIView> view = driver.find(identifier);
  if (!view) return false;
  platform::uikit::driving::PressThroughWindow(*driver.window(), *view, point);
  driver.pump();
  return true;
}

}  // namespace quorvel::testing
