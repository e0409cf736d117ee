/*
 * Shows a map region in a hosted widget and lets a drag move it. The view holds the state: region,
 * user position, tracking mode and the point of the last press. Setters and drags change that
 * state and ask the widget for an update; the widget reads it back from the view when it paints.
 * Following recentres the region when a position or the mode is set, and a drag turns it off.
 */
#include "platform/location/map_view.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "platform/location/map_snapshotter.h"
#include "platform/uikit/native_host.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::location {
namespace {

class MapWidget : public uikit::Hosted<QWidget> {
 public:
  explicit MapWidget(MapView* view) : Hosted<QWidget>(view) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    Hosted<QWidget>::paintEvent(event);
    auto* map = static_cast<MapView*>(hostedView());
    if (map == nullptr || width() <= 0 || height() <= 0) return;
    std::optional<Coordinate> marker;
    // Hiding the marker leaves the stored position alone, so following goes on without a marker.
    if (map->showsUserLocation()) marker = map->userLocation();
    const uikit::CGImageRef picture = DrawMapPicture(map->region(), width(), height(), marker);
    const auto image = uikit::UIImage::imageWithCGImage(picture);
    if (image == nullptr) return;
    QPainter painter(this);
    // A map with rounded corners that clips shows its picture inside them.
    if (map->clipsToBounds() && map->cornerRadius() > 0) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(rect()), map->cornerRadius(), map->cornerRadius());
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setClipPath(clip);
    }
    painter.drawImage(rect(), uikit::ToQImage(image.get()));
  }
};

// Qt needs its application object before the first widget is constructed, so the toolkit comes
// first.
QWidget* MakeMapWidget(MapView* view) {
  uikit::EnsureToolkit();
  return new MapWidget(view);
}

}  // namespace

MapView::MapView() : UIView(uikit::ToNative(MakeMapWidget(this)), nullptr) {
  region_ = RegionWithDistances({}, 500, 500);
}

void MapView::setShowsUserLocation(bool shows) {
  shows_user_location_ = shows;
  ToQWidget(nativeWidget())->update();
}

void MapView::setUserLocation(std::optional<Coordinate> coordinate) {
  user_location_ = coordinate;
  // Following moves just the centre and keeps the span, so the zoom survives each new position.
  if (coordinate && tracking_ == UserTrackingMode::follow) {
    region_.center = *coordinate;
  }
  ToQWidget(nativeWidget())->update();
}

void MapView::setUserTrackingMode(UserTrackingMode mode) {
  tracking_ = mode;
  if (mode == UserTrackingMode::follow && user_location_) region_.center = *user_location_;
  ToQWidget(nativeWidget())->update();
}

// Leaves the tracking mode as it is: while following, the next position recentres this region.
void MapView::setRegion(const CoordinateRegion& region, bool /*animated*/) {
  region_ = region;
  ToQWidget(nativeWidget())->update();
}

bool MapView::touchBegan(uikit::CGPoint point) {
  UIView::touchBegan(point);
  press_ = point;
  return true;
}

bool MapView::touchEnded(uikit::CGPoint point) {
  const bool cancels = UIView::touchEnded(point);
  if (!press_) return cancels;
  const uikit::CGSize size = bounds().size();
  const double dx = point.x - press_->x;
  const double dy = point.y - press_->y;
  press_.reset();
  // A press released where it began is a tap and keeps following. The size check also guards the
  // divisions below.
  if ((dx == 0 && dy == 0) || size.width <= 0 || size.height <= 0) return cancels;
  // Dragging moves the map under the finger, and stops following the user.
  region_.center.longitude -= dx / size.width * region_.longitudeDelta;
  // Screen y grows downwards but latitude grows northwards, hence the opposite signs. Dragging
  // down 20 of a height of 100 with a span of 0.005 moves the centre 0.001 degrees north.
  region_.center.latitude += dy / size.height * region_.latitudeDelta;
  region_.center.latitude = std::clamp(region_.center.latitude, -90.0, 90.0);
  tracking_ = UserTrackingMode::none;
  ToQWidget(nativeWidget())->update();
  return cancels;
}

}  // namespace platform::location
