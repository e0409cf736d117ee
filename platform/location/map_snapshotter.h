// A still picture of a map region: the same plain grid as the map view, with
// a marker at the region's centre, drawn off the main thread. The completion
// runs once on the main queue, also after cancel (without an image).
#ifndef PLATFORM_LOCATION_MAP_SNAPSHOTTER_H_
#define PLATFORM_LOCATION_MAP_SNAPSHOTTER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/location/location.h"

namespace platform::location {

struct MapSnapshotOptions {
  CoordinateRegion region;
  uikit::CGSize size{720, 440};  // points
  double scale = 1;              // pixels a point
};

class MapSnapshotter : public std::enable_shared_from_this<MapSnapshotter> {
 public:
  explicit MapSnapshotter(MapSnapshotOptions options) : options_(options) {}

  void start(std::function<void(std::shared_ptr<uikit::UIImage>)> completion);
  void cancel();

 private:
  MapSnapshotOptions options_;
  std::mutex lock_;
  bool cancelled_ = false;
};

// The map picture itself, |width| by |height| pixels. Any thread.
uikit::CGImageRef DrawMapPicture(const CoordinateRegion& region, int width, int height,
                                 std::optional<Coordinate> marker);

}  // namespace platform::location

#endif  // PLATFORM_LOCATION_MAP_SNAPSHOTTER_H_
