/*
 * Posts delegate calls to the main queue, locking manager and delegate only when the step runs,
 * which keeps both alive during it.
 */
#include "platform/location/location_manager.h"

#include "platform/dispatch/global_queues.h"

namespace platform::location {

void LocationManager::postToDelegate(Step step) {
  std::weak_ptr<LocationManager> weak = weak_from_this();
  dispatch::MainQueue().Async([weak, step = std::move(step)] {
    auto self = weak.lock();
    auto delegate = self ? self->delegate() : nullptr;
    if (delegate) step(*self, *delegate);
  });
}

}  // namespace platform::location
