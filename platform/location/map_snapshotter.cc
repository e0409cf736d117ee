/*
 * Draws a plain map picture: a land background, grid lines at round degree values and an optional
 * marker with a rim. MapSnapshotter draws it on a global queue from the options held when start
 * was called, then hands the image to the completion on the main queue, or null when the
 * snapshotter is cancelled or gone by then.
 */
#include "platform/location/map_snapshotter.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/global_queues.h"

namespace platform::location {
namespace {

struct Pixel {
  uint8_t r, g, b;
};

constexpr Pixel kLand{238, 241, 232};
constexpr Pixel kGridLine{205, 211, 200};
constexpr Pixel kMarker{13, 110, 253};
constexpr Pixel kMarkerRim{255, 255, 255};

// Ignores pixels outside the image, so grid lines and marker may run past its edges without
// clipping by the caller.
void Put(uikit::CGImage& image, int x, int y, Pixel p) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  uint8_t* px = image.pixel(x, y);
  px[0] = p.r;
  px[1] = p.g;
  px[2] = p.b;
  px[3] = 255;
}

// A step of 1, 2 or 5 times a power of ten giving about six lines across.
double GridStep(double span) {
  // Written as a negation so that NaN, for which the comparison is false, is caught too.
  if (!(span > 0)) return 1;
  const double rough = span / 6;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0}) {
    // For a span of 0.01, rough is about 0.00167 and power 0.001; 1 times power is too small, so
    // the step is 0.002.
    if (m * power >= rough) return m * power;
  }
  return 10 * power;
}

}  // namespace

uikit::CGImageRef DrawMapPicture(const CoordinateRegion& region, int width, int height,
                                 std::optional<Coordinate> marker) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
  auto image = std::make_shared<uikit::CGImage>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) Put(*image, x, y, kLand);

  const double lat_span = region.latitudeDelta > 0 ? region.latitudeDelta : 0.01;
  const double lon_span = region.longitudeDelta > 0 ? region.longitudeDelta : 0.01;
  const double west = region.center.longitude - lon_span / 2;
  const double north = region.center.latitude + lat_span / 2;
  auto to_x = [&](double lon) { return (lon - west) / lon_span * width; };
  // Rows count down from the north edge, so y grows as latitude falls.
  auto to_y = [&](double lat) { return (north - lat) / lat_span * height; };

  const double lon_step = GridStep(lon_span);
  // Starts at the first multiple of the step at or east of the west edge, so lines fall on round
  // values wherever the region is centred.
  for (double lon = std::ceil(west / lon_step) * lon_step; lon <= west + lon_span;
       lon += lon_step) {
    const int x = int(std::lround(to_x(lon)));
    for (int y = 0; y < height; ++y) Put(*image, x, y, kGridLine);
  }
  const double lat_step = GridStep(lat_span);
  for (double lat = std::ceil((north - lat_span) / lat_step) * lat_step; lat <= north;
       lat += lat_step) {
    const int y = int(std::lround(to_y(lat)));
    for (int x = 0; x < width; ++x) Put(*image, x, y, kGridLine);
  }

  if (marker) {
    const double cx = to_x(marker->longitude);
    const double cy = to_y(marker->latitude);
    // The smaller side sets the size: a 400 by 200 picture gives radius 5 and rim 7.
    const double radius = std::max(4.0, std::min(width, height) / 40.0);
    const double rim = radius + std::max(2.0, radius / 3);
    for (int y = int(cy - rim) - 1; y <= int(cy + rim) + 1; ++y) {
      for (int x = int(cx - rim) - 1; x <= int(cx + rim) + 1; ++x) {
        // Measured from the pixel's centre, hence the added halves.
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d <= radius) {
          Put(*image, x, y, kMarker);
        } else if (d <= rim) {
          Put(*image, x, y, kMarkerRim);
        }
      }
    }
  }
  return image;
}

void MapSnapshotter::start(std::function<void(std::shared_ptr<uikit::UIImage>)> completion) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    cancelled_ = false;
  }
  std::weak_ptr<MapSnapshotter> weak = weak_from_this();
  const MapSnapshotOptions options = options_;
  dispatch::GlobalQueue(dispatch::QualityOfService::kUserInitiated)
      .Async([weak, options, completion = std::move(completion)]() mutable {
        const int width = int(std::lround(options.size.width * options.scale));
        const int height = int(std::lround(options.size.height * options.scale));
        uikit::CGImageRef picture =
            DrawMapPicture(options.region, width, height, options.region.center);
        auto image = uikit::UIImage::imageWithCGImage(picture, options.scale);
        dispatch::MainQueue().Async([weak, image, completion = std::move(completion)] {
          bool cancelled = true;
          if (auto self = weak.lock()) {
            std::lock_guard<std::mutex> hold(self->lock_);
            cancelled = self->cancelled_;
          }
          // Runs after the lock is released, so the completion may call start or cancel on the
          // snapshotter.
          completion(cancelled ? nullptr : image);
        });
      });
}

void MapSnapshotter::cancel() {
  std::lock_guard<std::mutex> hold(lock_);
  cancelled_ = true;
}

}  // namespace platform::location
