// Runs view animations on the main queue's clock: the animated state is set
// when an animation starts, and its completion follows once its time has
// passed. Keeps count of the animations under way, so that a test can let
// them all finish.
#ifndef PLATFORM_UIKIT_ANIMATOR_H_
#define PLATFORM_UIKIT_ANIMATOR_H_

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/dispatch/clock.h"

namespace platform::uikit {

class Animator {
 public:
  static void Run(double duration, double delay, std::function<void()> animations,
                  std::function<void(bool)> completion);
  // Runs |actions| so that the animations they start take no time.
  static void WithoutAnimation(const std::function<void()>& actions);
  static bool enabled();
  static void setEnabled(bool enabled);

  // Animations started and not yet completed.
  static size_t pending();
  // The latest time an animation under way is due to end, on the main queue's
  // clock.
  static std::optional<dispatch::TimePoint> lastDue();
  // Forgets animations whose queue went away before they ended (a test's).
  static void forgetPending();
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ANIMATOR_H_
