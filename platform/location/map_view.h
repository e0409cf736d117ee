// A map of a region with the user's position on it. No map tiles are
// reachable from this client, so the map is a plain grid of lines at fixed
// steps of latitude and longitude, with the position drawn as a marker where
// it lies. Main thread only.
#ifndef PLATFORM_LOCATION_MAP_VIEW_H_
#define PLATFORM_LOCATION_MAP_VIEW_H_

#include <memory>
#include <optional>

#include "platform/location/location.h"
#include "platform/uikit/view.h"

namespace platform::location {

enum class UserTrackingMode { none, follow };

class MapView : public uikit::UIView {
 public:
  MapView();

  bool showsUserLocation() const { return shows_user_location_; }
  void setShowsUserLocation(bool shows);
  // Where the position marker goes; set by the owner from its fixes.
  std::optional<Coordinate> userLocation() const { return user_location_; }
  void setUserLocation(std::optional<Coordinate> coordinate);
  UserTrackingMode userTrackingMode() const { return tracking_; }
  void setUserTrackingMode(UserTrackingMode mode);
  // The region shown; a person dragging the map moves it and ends following.
  const CoordinateRegion& region() const { return region_; }
  void setRegion(const CoordinateRegion& region, bool animated);

  bool touchBegan(uikit::CGPoint point) override;
  bool touchEnded(uikit::CGPoint point) override;

 private:
  bool shows_user_location_ = false;
  std::optional<Coordinate> user_location_;
  UserTrackingMode tracking_ = UserTrackingMode::none;
  CoordinateRegion region_;
  std::optional<uikit::CGPoint> press_;
};

}  // namespace platform::location

#endif  // PLATFORM_LOCATION_MAP_VIEW_H_
