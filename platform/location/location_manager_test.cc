#include "platform/location/location_manager.h"

#include <gtest/gtest.h>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"

namespace platform::location {
namespace {

class Delegate : public LocationManagerDelegate {
 public:
  void didChangeAuthorization(LocationManager& manager) override {
    statuses.push_back(manager.authorizationStatus());
  }
  std::vector<AuthorizationStatus> statuses;
};

// The desktop asks no one: a request is answered once, as an authorization
// change on the main queue, with the position source's presence.
TEST(LocationManagerTest, ARequestIsAnsweredOnceOnTheMainQueue) {
  dispatch::VirtualClock clock;
  dispatch::RunLoop main(clock);
  dispatch::ScopedMainQueue scoped(main);
  auto manager = MakeLocationManager();
  auto delegate = std::make_shared<Delegate>();
  manager->setDelegate(delegate);
  EXPECT_EQ(manager->authorizationStatus(), AuthorizationStatus::notDetermined);
  manager->requestWhenInUseAuthorization();
  EXPECT_TRUE(delegate->statuses.empty());
  main.RunUntilIdle();
  ASSERT_EQ(delegate->statuses.size(), 1u);
  EXPECT_TRUE(delegate->statuses[0] == AuthorizationStatus::authorizedWhenInUse ||
              delegate->statuses[0] == AuthorizationStatus::denied);
  // Asking again changes nothing.
  manager->requestWhenInUseAuthorization();
  main.RunUntilIdle();
  EXPECT_EQ(delegate->statuses.size(), 1u);
  manager->stopUpdatingLocation();
}

}  // namespace
}  // namespace platform::location
