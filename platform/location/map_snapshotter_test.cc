/*
 * Checks the map drawing by reading single pixels, then the snapshotter, the geocoder and the map
 * view through their public calls. The picture tests call the drawing function directly and need
 * no queue. The other tests share a fixture that installs a run loop on a virtual clock as the
 * main queue, so a completion arrives when the test pumps that loop. Positions are chosen so that
 * the expected pixel or longitude follows from simple fractions of the region.
 */
#include "platform/location/map_snapshotter.h"

#include <gtest/gtest.h>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/location/geocoder.h"
#include "platform/location/map_view.h"
#include "tests/support/wait_until.h"

namespace platform::location {
namespace {

const Coordinate kHangzhou{30.2741, 120.1551};

// Compares the three bytes exactly, so a blended pixel on the marker's edge would not match;
// sample well inside it.
bool IsMarker(const uint8_t* p) { return p[0] == 13 && p[1] == 110 && p[2] == 253; }

TEST(MapPictureTest, DrawsAGridWithTheMarkerAtTheCoordinate) {
  const CoordinateRegion region = RegionWithDistances(kHangzhou, 500, 500);
  // 500 m is about 0.0045 degrees of latitude.
  EXPECT_NEAR(region.latitudeDelta, 0.00449, 0.0001);
  // A degree of longitude shrinks with the cosine of the latitude, about 0.86 here, so 500 m takes
  // about 0.0052 degrees.
  EXPECT_GT(region.longitudeDelta, region.latitudeDelta);

  // The marker a quarter of the width east of the centre.
  const Coordinate east{kHangzhou.latitude, kHangzhou.longitude + region.longitudeDelta / 4};
  const uikit::CGImageRef picture = DrawMapPicture(region, 400, 200, east);
  ASSERT_NE(picture, nullptr);
  // The centre is x = 200 of 400; a quarter of the width further is 300. The latitude is
  // unchanged, so the row stays 100 of 200.
  EXPECT_TRUE(IsMarker(picture->pixel(300, 100)));
  EXPECT_FALSE(IsMarker(picture->pixel(200, 100)));
  // Some whole columns are grid lines, and most of the map is not.
  int grid_columns = 0;
  for (int x = 0; x < 400; ++x) {
    bool line = true;
    // Ten rows are sampled, 0 to 180; the first one that is not line-coloured rules the column
    // out.
    for (int y = 0; y < 200 && line; y += 20) line = picture->pixel(x, y)[0] == 205;
    grid_columns += line;
  }
  EXPECT_GE(grid_columns, 2);
  EXPECT_LE(grid_columns, 20);
  // No marker without a coordinate; nothing for an empty size.
  const uikit::CGImageRef plain = DrawMapPicture(region, 400, 200, std::nullopt);
  EXPECT_FALSE(IsMarker(plain->pixel(300, 100)));
  EXPECT_EQ(DrawMapPicture(region, 0, 200, east), nullptr);
}

class SnapshotTest : public ::testing::Test {
 protected:
  SnapshotTest() : main_(clock_), scoped_(main_) {}
  // Pumps the loop before asking |done|, because the picture is drawn on another thread and its
  // completion may not be queued yet when the loop first goes idle.
  bool runUntil(const std::function<bool()>& done) {
    return qtest::WaitUntil([&] {
      main_.RunUntilIdle();
      return done();
    });
  }
  // Order matters: the loop uses the clock and the scoped queue uses the loop, so destruction in
  // reverse takes the queue away first.
  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_;
  dispatch::ScopedMainQueue scoped_;
};

TEST_F(SnapshotTest, ASnapshotIsTheSizeAskedWithTheMarkerInTheMiddle) {
  auto snapshotter = std::make_shared<MapSnapshotter>(
      MapSnapshotOptions{RegionWithDistances(kHangzhou, 500, 500), {720, 440}, 2});
  std::shared_ptr<uikit::UIImage> image;
  int calls = 0;
  snapshotter->start([&](std::shared_ptr<uikit::UIImage> i) {
    image = std::move(i);
    ++calls;
  });
  ASSERT_TRUE(runUntil([&] { return calls > 0; }));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size().width, 720);
  EXPECT_EQ(image->size().height, 440);
  // 720 points at scale 2 are 1440 pixels, and 440 are 880, so the middle is pixel (720, 440).
  EXPECT_EQ(image->CGImage()->width(), 1440);
  EXPECT_TRUE(IsMarker(image->CGImage()->pixel(720, 440)));
}

TEST_F(SnapshotTest, ACancelledSnapshotStillAnswersOnceWithoutAnImage) {
  auto snapshotter = std::make_shared<MapSnapshotter>(MapSnapshotOptions{});
  int calls = 0;
  bool empty = false;
  snapshotter->start([&](std::shared_ptr<uikit::UIImage> i) {
    ++calls;
    empty = i == nullptr;
  });
  // The loop has not run since start, so the completion cannot have been delivered before the
  // cancel.
  snapshotter->cancel();
  ASSERT_TRUE(runUntil([&] { return calls > 0; }));
  // Another pass gives a second, unwanted completion the chance to be counted.
  main_.RunUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(empty);
}

TEST_F(SnapshotTest, TheOfflineGeocoderFindsNoPlacemark) {
  // Starts empty, so a final 0 also proves that the completion ran.
  std::optional<size_t> found;
  MakeGeocoder()->reverseGeocodeLocation(
      Location{kHangzhou, -1, {}}, [&](const std::vector<Placemark>& placemarks,
                                       std::optional<std::string>) { found = placemarks.size(); });
  main_.RunUntilIdle();
  EXPECT_EQ(found, 0u);
}

TEST_F(SnapshotTest, DraggingTheMapMovesItsRegionAndEndsFollowing) {
  auto map = std::make_shared<MapView>();
  map->setFrame({0, 0, 200, 100});
  map->setUserTrackingMode(UserTrackingMode::follow);
  map->setUserLocation(kHangzhou);
  map->setRegion(RegionWithDistances(kHangzhou, 500, 500), false);
  EXPECT_EQ(map->region().center, kHangzhou);
  // Dragged half its width to the left: the map now shows what lay east.
  map->touchBegan({150, 50});
  // dx is -100 of a width of 200, which moves the centre east by half the longitude span; dy is 0,
  // so the latitude must stay exactly equal.
  map->touchEnded({50, 50});
  EXPECT_EQ(map->userTrackingMode(), UserTrackingMode::none);
  EXPECT_NEAR(map->region().center.longitude - kHangzhou.longitude,
              map->region().longitudeDelta / 2, 1e-9);
  EXPECT_DOUBLE_EQ(map->region().center.latitude, kHangzhou.latitude);
}

}  // namespace
}  // namespace platform::location
