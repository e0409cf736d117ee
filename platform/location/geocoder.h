// Turns a coordinate into place names. No geocoding service is reachable
// from this client, so the system's geocoder answers, on the main queue, with
// no placemark; tests install one that answers what they choose.
#ifndef PLATFORM_LOCATION_GEOCODER_H_
#define PLATFORM_LOCATION_GEOCODER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/scoped_override.h"
#include "platform/location/location.h"

namespace platform::location {

struct Placemark {
  std::optional<std::string> name;
  std::optional<std::string> locality;
  std::optional<std::string> administrativeArea;
};

class Geocoder {
 public:
  using Completion = std::function<void(const std::vector<Placemark>& placemarks,
                                        std::optional<std::string> error)>;
  virtual ~Geocoder() = default;
  // |completion| runs once on the main queue, also after cancel (with an
  // error). A new request cancels the one under way.
  virtual void reverseGeocodeLocation(const Location& location, Completion completion) = 0;
  virtual void cancelGeocode() = 0;
};

using GeocoderFactory = std::function<std::shared_ptr<Geocoder>()>;
using ScopedGeocoderFactory = foundation::ScopedOverride<GeocoderFactory>;

std::shared_ptr<Geocoder> MakeGeocoder();

}  // namespace platform::location

#endif  // PLATFORM_LOCATION_GEOCODER_H_
