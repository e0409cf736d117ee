#include "platform/media/video_player_view.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdlib>

#include "platform/media/testing/test_video.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/picture_bomb.h"
#include "tests/support/private_config_home.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

// Qt's FFmpeg backend keeps a few objects until exit (suppressed by the
// driver as the toolkit's own); its libraries have no frame pointers, so only
// full unwinding finds the backend in those objects' stacks.
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace platform::media {
namespace {

const bool kPlayerPrivateConfig = qtest::UsePrivateConfigHome();

TEST(VideoPlayerViewTest, PlaysAndPausesAFile) {
  qtest::TempDir dir("video_player");
  const std::string path = dir.path() + "/clip.mp4";
  testing::TestVideo video;
  video.frames = 50;  // two seconds
  ASSERT_TRUE(testing::WriteTestVideo(path, video));
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<uikit::UIViewController>();
  driver.show(root);
  auto player = MakeVideoPlayerView(path);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->url(), path);
  player->setFrame(root->view()->bounds());
  root->view()->addSubview(player);
  EXPECT_FALSE(player->isPlaying());
  player->play();
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver.pump();
    return player->isPlaying();
  }));
  player->pause();
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver.pump();
    return !player->isPlaying();
  }));
  const char* shots = std::getenv("QUORVEL_TEST_ARTIFACTS");
  if (shots != nullptr) {
    EXPECT_TRUE(driver.screenshot(std::string(shots) + "/video_player.png"));
  }
}

// A window of its own inside the player would be drawn above every view
// placed over it, the preview's close button among them.
bool HasNativeChild(QWidget& widget) {
  for (QWidget* child : widget.findChildren<QWidget*>()) {
    if (child->isWindow() || child->testAttribute(Qt::WA_NativeWindow)) return true;
  }
  return false;
}

TEST(VideoPlayerViewTest, WhatCannotBePlayedSaysSoAndPlaysNothing) {
  qtest::TempDir dir("video_player_refused");
  testing::TestVideo video;
  const std::string clip = dir.path() + "/clip.mp4";
  ASSERT_TRUE(testing::WriteTestVideo(clip, video));
  const struct {
    const char* name;
    std::string bytes;  // written as the "video"; empty: the real clip
    bool fails;
  } cases[] = {
      {"a video", "", false},
      {"a picture of 16384 x 16384 named as a video", qtest::PictureBombPNG(16384, 16384), true},
      {"text", "not a video at all", true},
  };
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<uikit::UIViewController>();
  driver.show(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = clip;
    if (!c.bytes.empty()) {
      path = dir.path() + "/received.mp4";
      ASSERT_TRUE(qtest::WriteFileText(path, c.bytes));
    }
    auto player = MakeVideoPlayerView(path);
    player->setFrame(root->view()->bounds());
    root->view()->addSubview(player);
    driver.pump();
    EXPECT_EQ(player->failed(), c.fails);
    EXPECT_FALSE(HasNativeChild(*uikit::ToQWidget(player->nativeWidget())));
    // The driver finds only what is shown.
    EXPECT_EQ(driver.exists(kVideoPlayerFailureIdentifier), c.fails);
    if (c.fails) {
      EXPECT_EQ(driver.text(kVideoPlayerFailureIdentifier), kVideoPlayerFailureText);
      player->play();
      driver.pump();
      EXPECT_FALSE(player->isPlaying());
      EXPECT_FALSE(driver.keepScreenshot("video_player_refused").empty());
    }
    player->removeFromSuperview();
  }
}

}  // namespace
}  // namespace platform::media
