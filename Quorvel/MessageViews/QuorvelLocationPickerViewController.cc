/*
 * Runs the location picker from permission to finished message. viewDidLoad builds the screen and
 * calls startLocation, which runs again on each authorization change. A fix goes through
 * didUpdateLocations to the geocoder, whose answer reaches applyPlacemarks and sets the shown and
 * sent name. sendLocation then has a map picture drawn and passes everything to onSend. Answers
 * arrive later through weak pointers, and each is checked against geocodeSerial_ or snapshotter_
 * so that an outdated one is dropped.
 */
#include "Quorvel/MessageViews/QuorvelLocationPickerViewController.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;
namespace location = platform::location;

namespace {

// The map ends 148 above the safe area's bottom, which is this height plus a gap of 12 where there
// is no bottom inset. Change the two together.
constexpr double kPanelHeight = 136;
constexpr double kSnapshotQuality = 0.82;

// Turns off the autoresizing constraints, which would conflict with the explicit ones, and returns
// the view so that this fits in an initializer or a declaration.
template <class View>
std::shared_ptr<View> Constrained(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

}  // namespace

QuorvelLocationPickerViewController::QuorvelLocationPickerViewController(OnSend onSend)
    : onSend(std::move(onSend)),
      locationManager(location::MakeLocationManager()),
      mapView(Constrained(std::make_shared<location::MapView>())),
      addressLabel(Constrained(std::make_shared<UILabel>())),
      sendButton(Constrained(UIButton::make(UIButtonType::system))),
      activityIndicator(Constrained(std::make_shared<UIActivityIndicatorView>())),
      geocoder(location::MakeGeocoder()) {}

// Ends whatever is still running when the picker goes away by another route than cancel.
QuorvelLocationPickerViewController::~QuorvelLocationPickerViewController() {
  locationManager->stopUpdatingLocation();
  geocoder->cancelGeocode();
  if (snapshotter_) snapshotter_->cancel();
}

// Works only while a shared_ptr owns the picker, so neither the constructor nor the destructor may
// call it. That is why the callbacks are wired up in viewDidLoad.
std::weak_ptr<QuorvelLocationPickerViewController> QuorvelLocationPickerViewController::weakSelf() {
  return std::static_pointer_cast<QuorvelLocationPickerViewController>(shared_from_this());
}

void QuorvelLocationPickerViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  std::weak_ptr<QuorvelLocationPickerViewController> weak = weakSelf();
  UIView& root = *view();
  root.setBackgroundColor(Theme::background());
  navigationItem().setTitle("发送位置");
  auto cancelItem = UIBarButtonItem::withSystemItem(UIBarButtonSystemItem::cancel, [weak] {
    if (auto picker = weak.lock()) picker->cancel();
  });
  cancelItem->setAccessibilityIdentifier("locationPickerCancel");
  navigationItem().setLeftBarButtonItem(cancelItem);

  mapView->setShowsUserLocation(true);
  // didUpdateLocations reads this mode to decide whether the map may still be moved to the fix.
  mapView->setUserTrackingMode(location::UserTrackingMode::follow);
  mapView->setCornerRadius(18);
  mapView->setClipsToBounds(true);
  mapView->setAccessibilityIdentifier("locationPickerMap");

  // The marker over the map's middle; the map draws the fix itself.
  auto marker = Constrained(std::make_shared<UIImageView>(templateSymbol("mappin.and.ellipse")));
  marker->setTintColor(Theme::accent());
  marker->setBackgroundColor(Theme::surface());
  marker->setCornerRadius(20);
  marker->setContentMode(UIViewContentMode::scaleAspectFit);
  // The marker lies over the map, and a drag that begins on it should reach the map.
  marker->setUserInteractionEnabled(false);

  auto panel = Constrained(std::make_shared<UIView>());
  panel->setBackgroundColor(Theme::surface());
  panel->setCornerRadius(18);

  auto titleLabel = Constrained(std::make_shared<UILabel>());
  titleLabel->setText("当前位置");
  titleLabel->setFont(Theme::semibold15());
  titleLabel->setTextColor(Theme::textPrimary());

  addressLabel->setText(kLocatingText);
  addressLabel->setFont(Theme::regular13());
  addressLabel->setTextColor(Theme::textSecondary());
  addressLabel->setNumberOfLines(2);
  addressLabel->setAccessibilityIdentifier("locationPickerAddress");

  sendButton->setTitle("发送位置");
  sendButton->setTitleColor(UIColor::white());
  sendButton->setFont(Theme::medium14());
  sendButton->setBackgroundColor(Theme::accent());
  sendButton->setCornerRadius(12);
  sendButton->setAccessibilityIdentifier("sendLocationButton");
  sendButton->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto picker = weak.lock()) picker->sendLocation();
  });

  activityIndicator->setStyle(UIActivityIndicatorViewStyle::medium);
  activityIndicator->setHidesWhenStopped(true);
  activityIndicator->setColor(UIColor::white());

  // The marker is added after the map, and the indicator after the button, because each is drawn
  // over the other.
  root.addSubview(mapView);
  root.addSubview(marker);
  root.addSubview(panel);
  panel->addSubview(titleLabel);
  panel->addSubview(addressLabel);
  panel->addSubview(sendButton);
  panel->addSubview(activityIndicator);

  UIView& safeArea = root.safeAreaLayoutGuide();
  // The marker's centre is 18 above the map's middle and its half height is 20, so its lower edge
  // ends 2 below the middle. The map's bottom follows the safe area while the panel reaches the
  // root's edge, so a bottom inset widens the gap between them.
  NSLayoutConstraint::activateConstraints({
      mapView->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 16),
      mapView->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -16),
      mapView->topAnchor().constraintEqualToAnchor(safeArea.topAnchor(), 12),
      mapView->bottomAnchor().constraintEqualToAnchor(safeArea.bottomAnchor(), -148),
      marker->widthAnchor().constraintEqualToConstant(40),
      marker->heightAnchor().constraintEqualToConstant(40),
      marker->centerXAnchor().constraintEqualToAnchor(mapView->centerXAnchor()),
      marker->centerYAnchor().constraintEqualToAnchor(mapView->centerYAnchor(), -18),
      panel->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      panel->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      panel->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      panel->heightAnchor().constraintEqualToConstant(kPanelHeight),
      titleLabel->leadingAnchor().constraintEqualToAnchor(panel->leadingAnchor(), 20),
      titleLabel->topAnchor().constraintEqualToAnchor(panel->topAnchor(), 16),
      addressLabel->leadingAnchor().constraintEqualToAnchor(titleLabel->leadingAnchor()),
      addressLabel->trailingAnchor().constraintEqualToAnchor(panel->trailingAnchor(), -20),
      addressLabel->topAnchor().constraintEqualToAnchor(titleLabel->bottomAnchor(), 5),
      sendButton->leadingAnchor().constraintEqualToAnchor(panel->leadingAnchor(), 20),
      sendButton->trailingAnchor().constraintEqualToAnchor(panel->trailingAnchor(), -20),
      sendButton->bottomAnchor().constraintEqualToAnchor(panel->bottomAnchor(), -16),
      sendButton->heightAnchor().constraintEqualToConstant(42),
      activityIndicator->centerXAnchor().constraintEqualToAnchor(sendButton->centerXAnchor()),
      activityIndicator->centerYAnchor().constraintEqualToAnchor(sendButton->centerYAnchor()),
  });
  // Comes last because it may replace the address text and disable the button; run earlier, the
  // setup above would write the locating text over a refusal.
  startLocation();
}

// Has to bear repeated calls, since every authorization change leads back here. A granted status
// leaves the label and button alone: after a refusal they keep that state until applyPlacemarks
// runs for a new fix.
void QuorvelLocationPickerViewController::startLocation() {
  locationManager->setDelegate(std::weak_ptr<location::LocationManagerDelegate>(
      std::static_pointer_cast<QuorvelLocationPickerViewController>(shared_from_this())));
  locationManager->setDesiredAccuracy(location::kAccuracyHundredMeters);
  switch (locationManager->authorizationStatus()) {
    case location::AuthorizationStatus::authorizedAlways:
    case location::AuthorizationStatus::authorizedWhenInUse:
      locationManager->startUpdatingLocation();
      break;
    case location::AuthorizationStatus::notDetermined:
      // The answer comes back as an authorization change.
      locationManager->requestWhenInUseAuthorization();
      break;
    case location::AuthorizationStatus::restricted:
      // The desktop's answer when there is no position source at all.
      addressLabel->setText(kNoSourceText);
      sendButton->setEnabled(false);
      break;
    case location::AuthorizationStatus::denied:
      addressLabel->setText(kPermissionText);
      sendButton->setEnabled(false);
      break;
  }
}

void QuorvelLocationPickerViewController::didChangeAuthorization(location::LocationManager&) {
  startLocation();
}

// Records the fix, moves the map, asks for a name and stops the updates. The send button is not
// touched here; applyPlacemarks sets it once the geocode has answered.
void QuorvelLocationPickerViewController::didUpdateLocations(
    location::LocationManager&, const std::vector<location::Location>& locations) {
  if (locations.empty()) return;
  // The last entry is taken and the earlier ones are ignored; back() needs the check for an empty
  // list above.
  const location::Location fix = locations.back();
  selectedLocation = fix;
  mapView->setUserLocation(fix.coordinate);
  // Once the person has dragged the map the mode is none, and a new fix must not pull it back.
  // Otherwise the map shows 500 by 500 metres around the fix.
  if (mapView->userTrackingMode() != location::UserTrackingMode::none) {
    mapView->setRegion(location::RegionWithDistances(fix.coordinate, 500, 500), false);
  }
  // The geocode cancelled here still answers: only the latest one counts.
  geocoder->cancelGeocode();
  // The callback keeps its own number. If a second fix raises the counter from 1 to 2, the answer
  // carrying 1 no longer matches and cannot name the new place.
  const uint64_t serial = ++geocodeSerial_;
  std::weak_ptr<QuorvelLocationPickerViewController> weak = weakSelf();
  geocoder->reverseGeocodeLocation(
      fix, [weak, serial](const std::vector<location::Placemark>& placemarks,
                          std::optional<std::string> /*error: counts as no placemark*/) {
        auto picker = weak.lock();
        if (picker && picker->geocodeSerial_ == serial) picker->applyPlacemarks(placemarks);
      });
  // One fix a screen.
  locationManager->stopUpdatingLocation();
}

// Any error gives the same text, whatever its code. A fix that still arrives later enables sending
// again through applyPlacemarks.
void QuorvelLocationPickerViewController::didFailWithError(location::LocationManager&,
                                                           const location::LocationError&) {
  addressLabel->setText(kFailureText);
  sendButton->setEnabled(false);
}

std::string QuorvelLocationPickerViewController::placeTitle(
    const std::vector<location::Placemark>& placemarks) {
  if (placemarks.empty()) return {};
  const location::Placemark& place = placemarks.front();
  std::string title;
  for (const std::optional<std::string>& part :
       {place.name, place.locality, place.administrativeArea}) {
    if (!part || part->empty()) continue;
    // The separator goes in only before a part that follows another, so an empty name with "杭州市"
    // and "浙江省" gives "杭州市 · 浙江省" with no leading dot.
    if (!title.empty()) title += " · ";
    title += *part;
  }
  return title;
}

void QuorvelLocationPickerViewController::applyPlacemarks(
    const std::vector<location::Placemark>& placemarks) {
  const std::string title = placeTitle(placemarks);
  // The placeholder is only for the screen. selectedTitle stays empty, so onSend receives no title
  // instead of the placeholder text.
  if (title.empty()) {
    selectedTitle.reset();
    addressLabel->setText(kUntitledText);
  } else {
    selectedTitle = title;
    addressLabel->setText(title);
  }
  sendButton->setEnabled(selectedLocation.has_value());
}

void QuorvelLocationPickerViewController::sendLocation() {
  // The button is enabled from the start, so a tap can come before the first fix; it ends here
  // without any change.
  if (!selectedLocation) return;
  // Disabled before the picture is started, so a second tap cannot start another. Nothing in the
  // callback enables it again or stops the indicator, as the opener is expected to close the
  // screen.
  sendButton->setEnabled(false);
  activityIndicator->startAnimating();
  // Copied now, so a fix or name that arrives while the picture is drawn cannot change what this
  // tap sends.
  const location::Coordinate coordinate = selectedLocation->coordinate;
  const std::optional<std::string> title = selectedTitle;

  // The map's extent as the person left it, but around the place that is
  // sent: a picture of wherever the map was panned to would show another
  // place than the message names.
  location::MapSnapshotOptions options;
  options.region = mapView->region();
  options.region.center = coordinate;
  options.size = {720, 440};
  options.scale = UIScreen::main().scale();
  auto snapshotter = std::make_shared<location::MapSnapshotter>(options);
  snapshotter_ = snapshotter;
  std::weak_ptr<QuorvelLocationPickerViewController> weak = weakSelf();
  // The callback holds both the picker and the snapshotter weakly, so waiting for a picture keeps
  // neither alive.
  std::weak_ptr<location::MapSnapshotter> mine = snapshotter;
  snapshotter->start([weak, mine, coordinate, title](std::shared_ptr<UIImage> image) {
    auto picker = weak.lock();
    // The test for null is needed besides the comparison: after cancel both sides may be null, and
    // two null pointers compare equal.
    if (!picker || !picker->snapshotter_ || picker->snapshotter_ != mine.lock()) return;
    // Cleared before onSend, so that an opener closing the picker from there finds no picture
    // under way. The locked picker pointer keeps the object alive until the call returns.
    picker->snapshotter_.reset();
    std::optional<std::string> jpeg;
    // A missing image leaves jpeg empty and the location is still sent.
    if (image) jpeg = UIImageJPEGRepresentation(*image, kSnapshotQuality);
    if (picker->onSend) picker->onSend(title, jpeg, coordinate.latitude, coordinate.longitude);
  });
}

void QuorvelLocationPickerViewController::cancel() {
  // A picture still being made is dropped with the screen.
  if (snapshotter_) snapshotter_->cancel();
  // Clearing the pointer makes a callback that still comes fail its check, so onSend is not called
  // after a cancel.
  snapshotter_.reset();
  dismiss(true);
}
