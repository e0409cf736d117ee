// Sends the device's current place into a conversation: asks for permission
// when needed, takes one fix, shows it on a map, names it by reverse
// geocoding, and on "发送位置" hands the coordinate, the name and a picture
// of the map to onSend. The coordinate is always the fix's, whatever the map
// shows, and the picture is centred on it. The picker neither sends nor
// closes itself: the opener does both in onSend.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELLOCATIONPICKERVIEWCONTROLLER_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELLOCATIONPICKERVIEWCONTROLLER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"
#include "platform/location/map_snapshotter.h"
#include "platform/location/map_view.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view_controller.h"

class QuorvelLocationPickerViewController : public platform::uikit::UIViewController,
                                            public platform::location::LocationManagerDelegate {
 public:
  // The place's name (none when geocoding gave none), the map picture as
  // JPEG (none when it could not be made), latitude and longitude.
  using OnSend = std::function<void(const std::optional<std::string>& title,
                                    const std::optional<std::string>& snapshotJPEG, double latitude,
                                    double longitude)>;

  static constexpr char kLocatingText[] = "正在获取位置…";
  static constexpr char kPermissionText[] = "请在系统设置中允许访问位置";
  static constexpr char kNoSourceText[] = "本机没有可用的定位来源，无法获取位置";
  static constexpr char kFailureText[] = "无法获取当前位置，请检查定位权限";
  static constexpr char kUntitledText[] = "当前位置";

  explicit QuorvelLocationPickerViewController(OnSend onSend);
  ~QuorvelLocationPickerViewController() override;

  void viewDidLoad() override;

  // Name, locality and administrative area of the first placemark, those
  // present and not empty, joined by " · "; empty without placemarks.
  static std::string placeTitle(const std::vector<platform::location::Placemark>& placemarks);

  // Button actions.
  void sendLocation();
  void cancel();

  // Location manager.
  void didChangeAuthorization(platform::location::LocationManager& manager) override;
  void didUpdateLocations(platform::location::LocationManager& manager,
                          const std::vector<platform::location::Location>& locations) override;
  void didFailWithError(platform::location::LocationManager& manager,
                        const platform::location::LocationError& error) override;

  const OnSend onSend;
  const std::shared_ptr<platform::location::LocationManager> locationManager;
  const std::shared_ptr<platform::location::MapView> mapView;
  const std::shared_ptr<platform::uikit::UILabel> addressLabel;
  const std::shared_ptr<platform::uikit::UIButton> sendButton;
  const std::shared_ptr<platform::uikit::UIActivityIndicatorView> activityIndicator;
  const std::shared_ptr<platform::location::Geocoder> geocoder;
  std::optional<platform::location::Location> selectedLocation;
  std::optional<std::string> selectedTitle;

 private:
  void startLocation();
  void applyPlacemarks(const std::vector<platform::location::Placemark>& placemarks);
  std::weak_ptr<QuorvelLocationPickerViewController> weakSelf();

  // Counts the geocodes started; an answer to an earlier one is dropped.
  uint64_t geocodeSerial_ = 0;
  // The picture under way; a picture that is no longer this one is dropped.
  std::shared_ptr<platform::location::MapSnapshotter> snapshotter_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELLOCATIONPICKERVIEWCONTROLLER_H_
