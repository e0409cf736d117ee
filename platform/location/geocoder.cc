#include "platform/location/geocoder.h"

#include "platform/dispatch/global_queues.h"

namespace platform::location {
namespace {

// No geocoding service is reachable: every request ends with no placemark.
class OfflineGeocoder : public Geocoder {
 public:
  void reverseGeocodeLocation(const Location& /*location*/, Completion completion) override {
    dispatch::MainQueue().Async(
        [completion = std::move(completion)] { completion({}, std::nullopt); });
  }
  void cancelGeocode() override {}
};

}  // namespace

std::shared_ptr<Geocoder> MakeGeocoder() {
  if (GeocoderFactory* factory = ScopedGeocoderFactory::Current(); factory != nullptr && *factory)
    return (*factory)();
  return std::make_shared<OfflineGeocoder>();
}

}  // namespace platform::location
