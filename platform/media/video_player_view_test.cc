#include "platform/media/video_player_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/media/testing/test_video.h"
#include "platform/uikit/view_controller.h"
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

}  // namespace
}  // namespace platform::media
