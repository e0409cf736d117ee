// A location manager and a geocoder for tests: authorization, its answer,
// fixes and failures are the test's; calls are recorded; everything reaches
// the delegate on the main queue, as from the real one.
#ifndef PLATFORM_LOCATION_TESTING_FAKE_LOCATION_MANAGER_H_
#define PLATFORM_LOCATION_TESTING_FAKE_LOCATION_MANAGER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"

namespace platform::location::testing {

// Calls are recorded at once in public fields, while delegate calls are posted, so a test must run
// the main queue before it sees their effect.
class FakeLocationManager : public LocationManager {
 public:
  AuthorizationStatus authorizationStatus() const override { return status; }
  // The status changes inside the posted step, so it keeps its old value until the queue runs, and
  // |answer| is read at that moment. There is no check for an earlier decision: a second request
  // is counted and answered too.
  void requestWhenInUseAuthorization() override {
    ++authorizationRequests;
    post([](FakeLocationManager& self, LocationManagerDelegate& delegate) {
      self.status = self.answer;
      delegate.didChangeAuthorization(self);
    });
  }
  void setDesiredAccuracy(double metres) override { desiredAccuracy = metres; }
  // Counts and switches on whatever the status is, so a test can notice a start without
  // authorization.
  void startUpdatingLocation() override {
    ++starts;
    updating = true;
  }
  void stopUpdatingLocation() override {
    ++stops;
    updating = false;
  }

  // The device reports |locations| (when updating), or a failure.
  void deliver(std::vector<Location> locations) {
    post([locations](FakeLocationManager& self, LocationManagerDelegate& delegate) {
      // Checked when the step runs, not when deliver() is called: fixes delivered just before a
      // stop are dropped if the queue had not run yet.
      if (self.updating) delegate.didUpdateLocations(self, locations);
    });
  }
  // Unlike fixes, a failure arrives whether or not updates are on.
  void fail(LocationError error) {
    post([error](FakeLocationManager& self, LocationManagerDelegate& delegate) {
      delegate.didFailWithError(self, error);
    });
  }
  // The person changes the permission in the settings.
  void changeAuthorization(AuthorizationStatus to) {
    // Set immediately, unlike the answer to a request; just the notice to the delegate waits for
    // the queue.
    status = to;
    post([](FakeLocationManager& self, LocationManagerDelegate& delegate) {
      delegate.didChangeAuthorization(self);
    });
  }

  AuthorizationStatus status = AuthorizationStatus::notDetermined;
  AuthorizationStatus answer = AuthorizationStatus::authorizedWhenInUse;
  // Empty until an accuracy has been set, so a test can tell that no one asked.
  std::optional<double> desiredAccuracy;
  bool updating = false;
  int authorizationRequests = 0;
  int starts = 0;
  int stops = 0;

 private:
  template <class F>
  void post(F step) {
    postToDelegate([step](LocationManager& manager, LocationManagerDelegate& delegate) {
      step(static_cast<FakeLocationManager&>(manager), delegate);
    });
  }
};

// Holds at most one unanswered request, which waits until the test answers it or it is cancelled.
class FakeGeocoder : public Geocoder {
 public:
  void reverseGeocodeLocation(const Location& location, Completion completion) override {
    // Must come before the new completion is stored: it answers the older request with
    // "cancelled", and after the store it would cancel the new one.
    cancelGeocode();
    requests.push_back(location);
    pending_ = std::move(completion);
  }
  void cancelGeocode() override {
    // With nothing waiting, a cancel is not counted.
    if (!pending_) return;
    ++cancels;
    answer({}, "cancelled");
  }
  // Answers the request under way; false when none waits.
  bool answer(std::vector<Placemark> placemarks, std::optional<std::string> error = std::nullopt) {
    if (!pending_) return false;
    // The exchange empties |pending_| before the completion runs, so a second answer() returns
    // false, and a completion that starts a new request does not cancel itself.
    dispatch::MainQueue().Async([completion = std::exchange(pending_, nullptr),
                                 placemarks = std::move(placemarks),
                                 error] { completion(placemarks, error); });
    return true;
  }

  std::vector<Location> requests;
  int cancels = 0;

 private:
  Completion pending_;
};

// While alive, new managers and geocoders are these fakes, kept newest last.
class FakeLocationServices {
 public:
  FakeLocationServices()
      : managers_([this] {
          auto manager = std::make_shared<FakeLocationManager>();
          // Read at each creation, so set |initialStatus| before the code under test makes its
          // manager.
          manager->status = initialStatus;
          managers.push_back(manager);
          return std::shared_ptr<LocationManager>(manager);
        }),
        geocoders_([this] {
          auto geocoder = std::make_shared<FakeGeocoder>();
          geocoders.push_back(geocoder);
          return std::shared_ptr<Geocoder>(geocoder);
        }) {}

  AuthorizationStatus initialStatus = AuthorizationStatus::notDetermined;
  // These shared pointers keep a fake inspectable after the code under test has let go of it.
  std::vector<std::shared_ptr<FakeLocationManager>> managers;
  std::vector<std::shared_ptr<FakeGeocoder>> geocoders;

 private:
  // The factories' lambdas use this object and its lists. Being declared last, they are destroyed
  // first, while the lists still exist.
  ScopedLocationManagerFactory managers_;
  ScopedGeocoderFactory geocoders_;
};

}  // namespace platform::location::testing

#endif  // PLATFORM_LOCATION_TESTING_FAKE_LOCATION_MANAGER_H_
