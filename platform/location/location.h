// Places on the earth: coordinates, fixes and regions.
#ifndef PLATFORM_LOCATION_LOCATION_H_
#define PLATFORM_LOCATION_LOCATION_H_

#include <chrono>

namespace platform::location {

struct Coordinate {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  bool operator==(const Coordinate&) const = default;
};

// One fix of the device's position.
struct Location {
  Coordinate coordinate;
  double horizontalAccuracy = -1;  // metres; negative when unknown
  std::chrono::system_clock::time_point timestamp;
};

// A rectangle of the map: its centre and its extent in degrees.
struct CoordinateRegion {
  Coordinate center;
  double latitudeDelta = 0;
  double longitudeDelta = 0;
};

// The region |latitudeMetres| north to south and |longitudeMetres| east to
// west around |center|.
CoordinateRegion RegionWithDistances(Coordinate center, double latitudeMetres,
                                     double longitudeMetres);

}  // namespace platform::location

#endif  // PLATFORM_LOCATION_LOCATION_H_
