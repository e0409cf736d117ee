#include "platform/location/location_manager.h"

#include <gtest/gtest.h>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/location/testing/fake_location_manager.h"

namespace platform::location {
namespace {

class Delegate : public LocationManagerDelegate {
 public:
  void didChangeAuthorization(LocationManager& manager) override {
    statuses.push_back(manager.authorizationStatus());
  }
  void didUpdateLocations(LocationManager&, const std::vector<Location>& locations) override {
    fixes.push_back(locations.back().coordinate);
  }
  std::vector<AuthorizationStatus> statuses;
  std::vector<Coordinate> fixes;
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
              delegate->statuses[0] == AuthorizationStatus::restricted);
  // Asking again changes nothing.
  manager->requestWhenInUseAuthorization();
  main.RunUntilIdle();
  EXPECT_EQ(delegate->statuses.size(), 1u);
  manager->stopUpdatingLocation();
}

// The screens' fake: answers and fixes reach the delegate on the main queue,
// fixes only while updating, nothing once the manager is gone.
TEST(LocationManagerTest, TheFakeReportsLikeTheRealOne) {
  dispatch::VirtualClock clock;
  dispatch::RunLoop main(clock);
  dispatch::ScopedMainQueue scoped(main);
  testing::FakeLocationServices services;
  auto manager = MakeLocationManager();
  ASSERT_EQ(services.managers.size(), 1u);
  auto& fake = *services.managers[0];
  auto delegate = std::make_shared<Delegate>();
  manager->setDelegate(delegate);
  manager->requestWhenInUseAuthorization();
  main.RunUntilIdle();
  EXPECT_EQ(delegate->statuses,
            std::vector<AuthorizationStatus>{AuthorizationStatus::authorizedWhenInUse});
  fake.deliver({Location{{1, 2}, 10, {}}});
  main.RunUntilIdle();
  EXPECT_TRUE(delegate->fixes.empty());
  manager->startUpdatingLocation();
  fake.deliver({Location{{1, 2}, 10, {}}, Location{{3, 4}, 10, {}}});
  main.RunUntilIdle();
  EXPECT_EQ(delegate->fixes, (std::vector<Coordinate>{Coordinate{3, 4}}));
  fake.deliver({Location{{5, 6}, 10, {}}});
  services.managers.clear();
  manager.reset();
  main.RunUntilIdle();
  EXPECT_EQ(delegate->fixes.size(), 1u);
}

}  // namespace
}  // namespace platform::location
