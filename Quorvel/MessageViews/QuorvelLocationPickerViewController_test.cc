/*
 * Drives the location picker through its real sheet, with fake location services in place of the
 * device's. The fixture opens the sheet, delivers fixes and geocoder answers by hand, and collects
 * each onSend call in sent_. Since the picker's answers arrive on the main queue, a test pumps the
 * driver after each step before it looks at the result. The map picture is really drawn, so the
 * sending tests wait for it.
 */
#include "Quorvel/MessageViews/QuorvelLocationPickerViewController.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/MessageViews/MessageViewsScreens.h"
#include "gtest/gtest.h"
#include "platform/graphics/image_codec.h"
#include "platform/location/testing/fake_location_manager.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace {

using namespace platform::uikit;
namespace location = platform::location;
using location::AuthorizationStatus;
using location::Placemark;
using Picker = QuorvelLocationPickerViewController;

const location::Coordinate kWestLake{30.2590, 120.1388};

location::Location Fix(location::Coordinate coordinate) {
  location::Location fix;
  fix.coordinate = coordinate;
  fix.horizontalAccuracy = 30;
  return fix;
}

// One call of onSend, so the size of sent_ tells how often the picker has sent.
struct Sent {
  std::optional<std::string> title;
  std::optional<std::string> jpeg;
  double latitude = 0;
  double longitude = 0;
};

class LocationPickerTest : public ::testing::Test {
 protected:
  // Sets the status before making the sheet, because the picker creates its manager and geocoder
  // in its constructor. Presenting the sheet then loads the view, which starts the location work.
  void open(AuthorizationStatus status) {
    services_.initialStatus = status;
    opener_ = std::make_shared<UIViewController>();
    driver_.show(opener_);
    sheet_ = makeLocationPickerSheet([this](const std::optional<std::string>& title,
                                            const std::optional<std::string>& jpeg, double latitude,
                                            double longitude) {
      sent_.push_back({title, jpeg, latitude, longitude});
    });
    picker_ = std::static_pointer_cast<Picker>(sheet_->topViewController());
    opener_->present(sheet_, false);
    settle();
    ASSERT_EQ(services_.managers.size(), 1u);
    ASSERT_EQ(services_.geocoders.size(), 1u);
  }
  // The second pump runs what the finished animations have queued.
  void settle() {
    driver_.pump();
    driver_.finishAnimations();
    driver_.pump();
  }
  location::testing::FakeLocationManager& manager() { return *services_.managers.back(); }
  location::testing::FakeGeocoder& geocoder() { return *services_.geocoders.back(); }
  std::string address() { return picker_->addressLabel->text(); }
  bool sendEnabled() { return picker_->sendButton->isEnabled(); }
  // Delivers |coordinate| as the fix and answers the geocode with |places|.
  void locate(location::Coordinate coordinate, std::vector<Placemark> places) {
    // The fix has to be handled before the geocoder can answer, as didUpdateLocations is what
    // makes the request.
    manager().deliver({Fix(coordinate)});
    driver_.pump();
    ASSERT_TRUE(geocoder().answer(std::move(places)));
    driver_.pump();
  }
  // Pumps while it waits, since the picture's callback needs the main queue. It accepts more sends
  // than asked for, so a test that cares about the exact number checks sent_ itself.
  bool waitForSend(size_t count) {
    return qtest::WaitUntil([&] {
      driver_.pump();
      return sent_.size() >= count;
    });
  }

  // Declared first and so destroyed last: the picker's destructor still calls its manager and
  // geocoder.
  location::testing::FakeLocationServices services_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> opener_;
  std::shared_ptr<BaseNavigationController> sheet_;
  std::shared_ptr<Picker> picker_;
  std::vector<Sent> sent_;
};

// Follows the whole path from an undecided permission to a named place, and checks that the
// updates stop after one fix.
TEST_F(LocationPickerTest, AskedPermissionGrantedTakesOneFixAndNamesIt) {
  open(AuthorizationStatus::notDetermined);
  EXPECT_EQ(picker_->navigationItem().title(), "发送位置");
  EXPECT_EQ(manager().authorizationRequests, 1);
  EXPECT_EQ(manager().desiredAccuracy, std::optional<double>(location::kAccuracyHundredMeters));
  EXPECT_TRUE(manager().updating);  // the grant ran the start again
  EXPECT_EQ(address(), "正在获取位置…");
  // The button is enabled even without a fix; sendLocation itself turns such a tap away.
  EXPECT_TRUE(sendEnabled());

  manager().deliver({Fix({1, 1}), Fix(kWestLake)});
  driver_.pump();
  ASSERT_TRUE(picker_->selectedLocation);
  EXPECT_EQ(picker_->selectedLocation->coordinate, kWestLake);  // the last of the list
  EXPECT_FALSE(manager().updating);
  EXPECT_EQ(manager().stops, 1);
  ASSERT_EQ(geocoder().requests.size(), 1u);
  EXPECT_EQ(geocoder().requests[0].coordinate, kWestLake);
  EXPECT_EQ(picker_->mapView->region().center, kWestLake);
  // The map has moved, but the text waits for the geocoder.
  EXPECT_EQ(address(), "正在获取位置…");

  ASSERT_TRUE(geocoder().answer({Placemark{"西湖", "杭州市", "浙江省"}}));
  driver_.pump();
  EXPECT_EQ(address(), "西湖 · 杭州市 · 浙江省");
  EXPECT_EQ(picker_->selectedTitle, std::optional<std::string>("西湖 · 杭州市 · 浙江省"));
  EXPECT_TRUE(sendEnabled());
  // A later fix is not asked for.
  manager().deliver({Fix({2, 2})});
  driver_.pump();
  EXPECT_EQ(picker_->selectedLocation->coordinate, kWestLake);
}

TEST_F(LocationPickerTest, RefusedPermissionAndFailureDisableSending) {
  struct Case {
    std::string name;
    AuthorizationStatus status;
    AuthorizationStatus answer;
    bool fails;
    std::string shown;
  };
  // The status is what the manager reports at first, and the answer what it gives when asked. The
  // answer therefore counts only in the cases that start as notDetermined.
  const std::vector<Case> cases = {
      {"denied before", AuthorizationStatus::denied, AuthorizationStatus::denied, false,
       "请在系统设置中允许访问位置"},
      {"no position source", AuthorizationStatus::restricted, AuthorizationStatus::denied, false,
       "本机没有可用的定位来源，无法获取位置"},
      {"no position source when asked", AuthorizationStatus::notDetermined,
       AuthorizationStatus::restricted, false, "本机没有可用的定位来源，无法获取位置"},
      {"denied when asked", AuthorizationStatus::notDetermined, AuthorizationStatus::denied, false,
       "请在系统设置中允许访问位置"},
      {"no fix", AuthorizationStatus::authorizedWhenInUse, AuthorizationStatus::denied, true,
       "无法获取当前位置，请检查定位权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the size check below counts only this case's manager.
    services_.managers.clear();
    services_.geocoders.clear();
    services_.initialStatus = c.status;
    // The answer a new manager gives when asked.
    sent_.clear();
    opener_ = std::make_shared<UIViewController>();
    driver_.show(opener_);
    // An empty onSend will do, since no case gets as far as sending.
    auto sheet = makeLocationPickerSheet({});
    picker_ = std::static_pointer_cast<Picker>(sheet->topViewController());
    ASSERT_EQ(services_.managers.size(), 1u);
    // Set between making and presenting the sheet: the manager exists by then, and the request for
    // permission is made when the view loads.
    manager().answer = c.answer;
    opener_->present(sheet, false);
    settle();
    if (c.fails) {
      manager().fail({location::LocationErrorCode::locationUnknown, "no fix"});
      driver_.pump();
    }
    EXPECT_EQ(address(), c.shown);
    EXPECT_FALSE(sendEnabled());
    // The tap's result is not asserted, because the button is disabled; what matters is that no
    // work starts.
    driver_.tap("sendLocationButton");
    EXPECT_FALSE(picker_->activityIndicator->isAnimating());
    EXPECT_TRUE(geocoder().requests.empty());
  }
}

// The change leads back into startLocation, and the name's arrival replaces the refusal text and
// enables the button again.
TEST_F(LocationPickerTest, AGrantInTheSettingsWhileOpenStartsTheFix) {
  open(AuthorizationStatus::denied);
  EXPECT_FALSE(manager().updating);
  manager().changeAuthorization(AuthorizationStatus::authorizedWhenInUse);
  driver_.pump();
  EXPECT_TRUE(manager().updating);
  locate(kWestLake, {Placemark{std::nullopt, "杭州市", std::nullopt}});
  EXPECT_EQ(address(), "杭州市");
  EXPECT_TRUE(sendEnabled());
}

// The first geocode has serial 1 and the second serial 2, so the cancelled answer must not put the
// placeholder in place of the locating text.
TEST_F(LocationPickerTest, ASecondFixDropsTheFirstFixsName) {
  open(AuthorizationStatus::authorizedWhenInUse);
  manager().deliver({Fix({1, 1})});
  driver_.pump();
  // Permission given again in the settings starts the fix again.
  manager().changeAuthorization(AuthorizationStatus::authorizedWhenInUse);
  driver_.pump();
  manager().deliver({Fix(kWestLake)});
  driver_.pump();
  // The first geocode was cancelled and answered without a place: ignored.
  EXPECT_EQ(geocoder().cancels, 1);
  EXPECT_EQ(address(), "正在获取位置…");
  ASSERT_TRUE(geocoder().answer({Placemark{"西湖", std::nullopt, std::nullopt}}));
  driver_.pump();
  EXPECT_EQ(address(), "西湖");
  EXPECT_EQ(picker_->selectedLocation->coordinate, kWestLake);
}

TEST_F(LocationPickerTest, PlaceTitlesJoinWhatThePlacemarkHas) {
  struct Case {
    std::vector<Placemark> places;
    std::string title;
  };
  // Covers a missing part, an empty part, a second placemark that is ignored, a placemark with no
  // parts, and no placemark at all.
  const std::vector<Case> cases = {
      {{Placemark{std::nullopt, "杭州市", std::nullopt}}, "杭州市"},
      {{Placemark{"西湖", "杭州市", "浙江省"}}, "西湖 · 杭州市 · 浙江省"},
      {{Placemark{"", "杭州市", "浙江省"}}, "杭州市 · 浙江省"},
      {{Placemark{"西湖", std::nullopt, "浙江省"}, Placemark{"other", "x", "y"}}, "西湖 · 浙江省"},
      {{Placemark{}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Picker::placeTitle(c.places), c.title);
}

// The screen shows the placeholder while the message carries no title, and the coordinate is sent
// all the same.
TEST_F(LocationPickerTest, WithoutAPlaceNameItSaysCurrentPlaceAndSendsNoTitle) {
  open(AuthorizationStatus::authorizedWhenInUse);
  manager().deliver({Fix(kWestLake)});
  driver_.pump();
  // A failed geocode counts as no placemark.
  ASSERT_TRUE(geocoder().answer({}, "network down"));
  driver_.pump();
  EXPECT_EQ(address(), "当前位置");
  EXPECT_FALSE(picker_->selectedTitle);
  ASSERT_TRUE(driver_.tap("sendLocationButton"));
  ASSERT_TRUE(waitForSend(1));
  EXPECT_FALSE(sent_[0].title);
  EXPECT_DOUBLE_EQ(sent_[0].latitude, kWestLake.latitude);
}

// The button must stay enabled here; were it disabled by the early tap, the person would have to
// wait for the geocode to get it back.
TEST_F(LocationPickerTest, ATapBeforeTheFixDoesNothing) {
  open(AuthorizationStatus::authorizedWhenInUse);
  EXPECT_TRUE(sendEnabled());
  ASSERT_TRUE(driver_.tap("sendLocationButton"));
  driver_.pump();
  EXPECT_TRUE(sendEnabled());
  EXPECT_FALSE(picker_->activityIndicator->isAnimating());
  EXPECT_TRUE(sent_.empty());
}

// Uses ranges instead of one exact colour, because JPEG compression shifts pixel values.
bool IsMarkerBlue(const uint8_t* p) { return p[0] < 80 && p[1] > 70 && p[1] < 150 && p[2] > 200; }

TEST_F(LocationPickerTest, SendsTheFixOnceWithAPictureCentredOnIt) {
  open(AuthorizationStatus::authorizedWhenInUse);
  locate(kWestLake, {Placemark{"西湖", "杭州市", "浙江省"}});
  // The person drags the map away from the fix: the map follows no more.
  ASSERT_TRUE(picker_->mapView->touchBegan({100, 100}));
  // The drag moves the map's centre off the fix and ends the tracking, so a picture centred on the
  // map instead of the fix would show up below.
  picker_->mapView->touchEnded({220, 40});
  ASSERT_EQ(picker_->mapView->userTrackingMode(), location::UserTrackingMode::none);
  ASSERT_FALSE(picker_->mapView->region().center == kWestLake);
  const double latitudeSpan = picker_->mapView->region().latitudeDelta;

  ASSERT_TRUE(driver_.tap("sendLocationButton"));
  EXPECT_FALSE(sendEnabled());
  EXPECT_TRUE(picker_->activityIndicator->isAnimating());
  driver_.tap("sendLocationButton");  // a second tap does nothing
  ASSERT_TRUE(waitForSend(1));
  driver_.pump();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].title, std::optional<std::string>("西湖 · 杭州市 · 浙江省"));
  EXPECT_DOUBLE_EQ(sent_[0].latitude, kWestLake.latitude);
  EXPECT_DOUBLE_EQ(sent_[0].longitude, kWestLake.longitude);
  // It stays busy: the opener closes it.
  EXPECT_FALSE(sendEnabled());
  EXPECT_TRUE(picker_->activityIndicator->isAnimating());

  ASSERT_TRUE(sent_[0].jpeg);
  auto picture = ImageWithData(*sent_[0].jpeg);
  ASSERT_TRUE(picture);
  const CGImageRef bitmap = picture->CGImage();
  ASSERT_TRUE(bitmap);
  EXPECT_NEAR(picture->size().width, 720, 1);
  EXPECT_NEAR(picture->size().height, 440, 1);
  const int cx = bitmap->width() / 2;
  const int cy = bitmap->height() / 2;
  // In a bitmap of 720 by 440 these are the pixels (360, 220) and (120, 73): the marker has to be
  // in the middle and not merely somewhere in the picture.
  EXPECT_TRUE(IsMarkerBlue(bitmap->pixel(cx, cy)));
  EXPECT_FALSE(IsMarkerBlue(bitmap->pixel(cx / 3, cy / 3)));
  // The extent is the map's as the person left it.
  EXPECT_DOUBLE_EQ(picker_->mapView->region().latitudeDelta, latitudeSpan);
}

TEST_F(LocationPickerTest, CancelWhileThePictureIsMadeSendsNothing) {
  open(AuthorizationStatus::authorizedWhenInUse);
  locate(kWestLake, {Placemark{"西湖", "杭州市", "浙江省"}});
  // Send and cancel in one turn of the main queue: a tap through the driver
  // runs what is due afterwards, and a picture drawn that fast would be sent
  // before the cancel, as it should be.
  ASSERT_TRUE(picker_->sendButton->isEnabled());
  // Fires the control's action directly, so nothing is pumped between sending and cancelling.
  picker_->sendButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_EQ(picker_->navigationItem().leftBarButtonItems().size(), 1u);
  picker_->navigationItem().leftBarButtonItems().front()->action()();
  // With the test's own pointers released, only the pending work could keep the picker alive. Its
  // expiry shows that no callback can reach it any more.
  std::weak_ptr<Picker> weak = picker_;
  picker_.reset();
  sheet_.reset();
  settle();
  EXPECT_FALSE(opener_->presentedViewController());
  // Give the picture every chance to arrive.
  qtest::WaitUntil(
      [&] {
        driver_.pump();
        return weak.expired();
      },
      2000);
  driver_.pump();
  // Checked after the wait and one more pump, so a late picture would have been counted.
  EXPECT_TRUE(sent_.empty());
}

TEST_F(LocationPickerTest, Screenshots) {
  open(AuthorizationStatus::authorizedWhenInUse);
  driver_.keepScreenshot("location_picker_locating");
  locate(kWestLake, {Placemark{"西湖风景名胜区", "杭州市", "浙江省"}});
  settle();
  const std::string ready = driver_.keepScreenshot("location_picker_ready");
  // The map is drawn inside its rounded corners.
  quorvel::testing::Screenshot shot = driver_.readScreenshot(ready);
  ASSERT_FALSE(shot.isNull());
  const auto at = [&](CGPoint point) {
    return shot.pixelAt(picker_->mapView->convertPoint(point, driver_.window().get()));
  };
  const quorvel::testing::ScreenPixel land{238, 241, 232, 255};
  // The point (1, 1) is about 24 from the corner circle's centre at (18, 18), beyond its radius of
  // 18, so it must not show the map. The point (40, 40) is well inside.
  EXPECT_EQ(at({40, 40}), land);
  EXPECT_NE(at({1, 1}), land);
  // Taking the permission away after a fix replaces the address with the refusal text and disables
  // sending, which is the state pictured last.
  manager().changeAuthorization(AuthorizationStatus::denied);
  driver_.pump();
  settle();
  driver_.keepScreenshot("location_picker_denied");
}

}  // namespace
