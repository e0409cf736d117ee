// The image and the video preview, presented full screen as the
// conversation screen does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Quorvel/MessageViews/QuorvelImagePreviewViewController.h"
#include "Quorvel/MessageViews/QuorvelVideoPreviewViewController.h"
#include "platform/graphics/image.h"
#include "platform/media/testing/fake_video_player_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/picture_bomb.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// Makes an opaque picture whose red rises from left to right. Each pixel takes four bytes, so i /
// 4 is the pixel's index and its remainder by width the column: at width 800, column 400 gets a
// red of 255 * 400 / 800 = 127.
std::shared_ptr<UIImage> Picture(int width, int height) {
  auto bitmap = std::make_shared<CGImage>(width, height);
  auto& rgba = bitmap->rgba();
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const size_t x = (i / 4) % width;
    rgba[i] = uint8_t(255 * x / width);
    rgba[i + 1] = 160;
    rgba[i + 2] = 230;
    rgba[i + 3] = 255;
  }
  return UIImage::imageWithCGImage(bitmap);
}

// Puts an empty root controller on the driver's screen before each test, so that a preview has
// something to be presented from.
class MediaPreviewTest : public ::testing::Test {
 protected:
  MediaPreviewTest() {
    root_ = std::make_shared<UIViewController>();
    driver_.show(root_);
  }
  // The style has to be set before present is called, as it decides how the controller is shown.
  // The animations are run to their end, so the tests measure frames that have settled.
  void present(std::shared_ptr<UIViewController> preview) {
    preview->setModalPresentationStyle(UIModalPresentationStyle::fullScreen);
    root_->present(std::move(preview), true);
    driver_.finishAnimations();
  }

  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> root_;
};

TEST_F(MediaPreviewTest, ImageFillsTheScreenFittedAndClosesFromItsButton) {
  auto preview = std::make_shared<QuorvelImagePreviewViewController>(Picture(800, 120));
  present(preview);
  ASSERT_EQ(driver_.presentedViewController(), preview);
  const CGRect screen = preview->view()->bounds();
  EXPECT_EQ(preview->view()->backgroundColor(), UIColor::black());
  // The image view itself covers the screen. Keeping the 800 x 120 picture in proportion is left
  // to the content mode checked next.
  EXPECT_EQ(preview->imageView()->frame(), screen);
  EXPECT_EQ(preview->imageView()->contentMode(), UIViewContentMode::scaleAspectFit);
  const CGRect close = preview->closeButton()->frame();
  EXPECT_EQ(close.width, 32);
  EXPECT_EQ(close.height, 32);
  EXPECT_EQ(close.y, 12);
  EXPECT_EQ(close.maxX(), screen.width - 16);
  EXPECT_EQ(preview->closeButton()->accessibilityLabel(), "关闭图片预览");
  ASSERT_FALSE(preview->view()->subviews().empty());
  // The last subview is drawn on top. The image view fills the screen, so a button below it would
  // be covered.
  EXPECT_EQ(preview->view()->subviews().back(), preview->closeButton());
  EXPECT_FALSE(driver_.keepScreenshot("image_preview_wide").empty());

  ASSERT_TRUE(driver_.tap("imagePreviewCloseButton"));
  driver_.finishAnimations();
  EXPECT_EQ(driver_.presentedViewController(), nullptr);
}

TEST_F(MediaPreviewTest, VideoPlaysWhileOnScreenAndPausesBeforeItGoes) {
  // Declared before the preview, so it is destroyed after it, and in place by the time presenting
  // creates the player that views records.
  platform::media::testing::FakeVideoPlayers players;
  auto preview = std::make_shared<QuorvelVideoPreviewViewController>("/media/clip.mp4");
  present(preview);
  ASSERT_EQ(players.views.size(), 1u);
  auto& player = *players.views[0];
  EXPECT_EQ(player.url(), "/media/clip.mp4");
  EXPECT_EQ(player.plays, 1);
  EXPECT_EQ(player.pauses, 0);
  EXPECT_EQ(preview->playerViewController()->view()->frame(), preview->view()->bounds());
  ASSERT_FALSE(preview->view()->subviews().empty());
  EXPECT_EQ(preview->view()->subviews().back(), preview->closeButton());
  const CGRect close = preview->closeButton()->frame();
  EXPECT_EQ(close.y, 12);
  EXPECT_EQ(close.width, 36);
  EXPECT_EQ(close.maxX(), preview->view()->bounds().width - 16);
  EXPECT_EQ(preview->closeButton()->accessibilityLabel(), "关闭视频预览");

  // Covered and uncovered: paused meanwhile, then playing again.
  auto cover = std::make_shared<UIViewController>();
  // A full-screen cover takes the preview off the screen, which is what makes it pause.
  cover->setModalPresentationStyle(UIModalPresentationStyle::fullScreen);
  preview->present(cover, false);
  driver_.finishAnimations();
  EXPECT_EQ(player.pauses, 1);
  EXPECT_FALSE(player.isPlaying());
  cover->dismiss(false);
  driver_.finishAnimations();
  EXPECT_EQ(player.plays, 2);
  EXPECT_TRUE(player.isPlaying());

  ASSERT_TRUE(driver_.tap("videoPreviewCloseButton"));
  // Read before the animations finish: the pause comes with the tap and not with the end of the
  // dismissal. One pause came from the cover, this is the second.
  EXPECT_EQ(player.pauses, 2);
  driver_.finishAnimations();
  EXPECT_EQ(driver_.presentedViewController(), nullptr);
  EXPECT_FALSE(player.isPlaying());
  // Still the two starts from before, the first showing and the uncovering: closing starts
  // nothing.
  EXPECT_EQ(player.plays, 2);
}

// A "video" that is a picture of 16384 x 16384: the system's player says it
// cannot play it, and the close button is there to leave.
TEST_F(MediaPreviewTest, AVideoThatCannotBePlayedSaysSoAndCloses) {
  qtest::TempDir dir("video_preview_refused");
  const std::string path = dir.path() + "/received.mp4";
  // The file is a PNG under an .mp4 name, so the path alone does not give it away.
  ASSERT_TRUE(qtest::WriteFileText(path, qtest::PictureBombPNG(16384, 16384)));
  auto preview = std::make_shared<QuorvelVideoPreviewViewController>(path);
  present(preview);
  driver_.pump();
  ASSERT_TRUE(preview->playerViewController()->player()->failed());
  EXPECT_EQ(driver_.text(platform::media::kVideoPlayerFailureIdentifier),
            platform::media::kVideoPlayerFailureText);
  EXPECT_FALSE(preview->playerViewController()->player()->isPlaying());
  // The button has to stay above the player's failure text too, since it is the way out of a
  // preview that plays nothing.
  EXPECT_EQ(preview->view()->subviews().back(), preview->closeButton());
  EXPECT_FALSE(driver_.keepScreenshot("video_preview_refused").empty());
  ASSERT_TRUE(driver_.tap("videoPreviewCloseButton"));
  driver_.finishAnimations();
  EXPECT_EQ(driver_.presentedViewController(), nullptr);
}

}  // namespace
