// The device's position: permission to use it and fixes, through the
// desktop's position service (GeoClue2 by way of Qt Positioning). The desktop
// has no permission prompt: a request answers authorized when a position
// source exists, else restricted (nothing a person could allow), as an
// authorization change. Main thread only; delegate calls arrive on the main
// queue.
#ifndef PLATFORM_LOCATION_LOCATION_MANAGER_H_
#define PLATFORM_LOCATION_LOCATION_MANAGER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/scoped_override.h"
#include "platform/location/location.h"

namespace platform::location {

enum class AuthorizationStatus {
  notDetermined,
  restricted,
  denied,
  authorizedAlways,
  authorizedWhenInUse,
};

enum class LocationErrorCode { locationUnknown, denied, network };

struct LocationError {
  LocationErrorCode code = LocationErrorCode::locationUnknown;
  std::string localizedDescription;
};

inline constexpr double kAccuracyHundredMeters = 100;

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void didChangeAuthorization(LocationManager& /*manager*/) {}
  // Fixes, oldest first; never empty.
  virtual void didUpdateLocations(LocationManager& /*manager*/,
                                  const std::vector<Location>& /*locations*/) {}
  virtual void didFailWithError(LocationManager& /*manager*/, const LocationError& /*error*/) {}
};

// Managers are shared objects: what they report is posted holding them weakly.
class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  virtual ~LocationManager() = default;

  // Held weakly.
  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

  virtual AuthorizationStatus authorizationStatus() const = 0;
  virtual void requestWhenInUseAuthorization() = 0;
  // Metres.
  virtual void setDesiredAccuracy(double metres) = 0;
  virtual void startUpdatingLocation() = 0;
  virtual void stopUpdatingLocation() = 0;

 protected:
  using Step = std::function<void(LocationManager& manager, LocationManagerDelegate& delegate)>;
  // Runs |step| on the main queue, when the manager and its delegate still
  // exist then.
  void postToDelegate(Step step);

 private:
  std::weak_ptr<LocationManagerDelegate> delegate_;
};

using LocationManagerFactory = std::function<std::shared_ptr<LocationManager>()>;
using ScopedLocationManagerFactory = foundation::ScopedOverride<LocationManagerFactory>;

// A new manager from the installed factory, else on the desktop's service.
std::shared_ptr<LocationManager> MakeLocationManager();

}  // namespace platform::location

#endif  // PLATFORM_LOCATION_LOCATION_MANAGER_H_
