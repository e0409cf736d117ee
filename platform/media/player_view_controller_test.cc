/*
 * Follows one screen from before its view is loaded to a change of player, using fake players that
 * count the calls passed on to them.
 */
#include "platform/media/player_view_controller.h"

#include <gtest/gtest.h>

#include "platform/media/testing/fake_video_player_view.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::media {
namespace {

TEST(PlayerViewControllerTest, FillsItsViewWithThePlayerAndPassesPlayAndPauseOn) {
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<uikit::UIViewController>();
  driver.show(root);
  auto screen = std::make_shared<PlayerViewController>();
  screen->play();  // no player yet: nothing to do
  auto first = std::make_shared<testing::FakeVideoPlayerView>("/videos/a.mp4");
  screen->setPlayer(first);
  // install() waits for viewDidLoad(), so setPlayer() alone must not place the player.
  EXPECT_EQ(first->superview(), nullptr);  // waits for the view
  root->addChildViewController(screen);
  screen->view()->setFrame(root->view()->bounds());
  root->view()->addSubview(screen->view());
  driver.pump();
  EXPECT_EQ(first->superview(), screen->view());
  // install() copies the bounds once; if the view is resized after that, the autoresizing mask has
  // to keep the sizes equal.
  EXPECT_EQ(first->frame().width, screen->view()->bounds().width);
  EXPECT_EQ(first->frame().height, screen->view()->bounds().height);
  screen->play();
  screen->pause();
  EXPECT_EQ(first->plays, 1);
  EXPECT_EQ(first->pauses, 1);

  auto second = std::make_shared<testing::FakeVideoPlayerView>("/videos/b.mp4");
  screen->setPlayer(second);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview(), screen->view());
  screen->play();
  // Still 1 from before the change: the replaced player no longer hears play().
  EXPECT_EQ(first->plays, 1);
  EXPECT_EQ(second->plays, 1);
}

}  // namespace
}  // namespace platform::media
