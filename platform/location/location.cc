#include "platform/location/location.h"

#include <algorithm>
#include <cmath>

namespace platform::location {

CoordinateRegion RegionWithDistances(Coordinate center, double latitudeMetres,
                                     double longitudeMetres) {
  // Metres a degree of latitude spans, on the mean earth.
  constexpr double kMetresPerDegree = 111320.0;
  constexpr double kPi = 3.14159265358979323846;
  const double cos_lat = std::max(std::cos(center.latitude * kPi / 180.0), 1e-6);
  return {center, latitudeMetres / kMetresPerDegree,
          std::min(360.0, longitudeMetres / (kMetresPerDegree * cos_lat))};
}

}  // namespace platform::location
