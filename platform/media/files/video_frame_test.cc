/*
 * Writes small test clips into a temporary folder, takes stills back with CopyVideoFrame and
 * checks their picture, size, scale and orientation. Frames are coloured by their index, so the
 * colour that leads at the centre of a still tells which frame was taken. A text file, an absent
 * path and a folder must give null.
 */
#include "platform/media/files/video_frame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/media/testing/test_video.h"
#include "tests/support/temp_dir.h"

namespace platform::media {
namespace {

using testing::Rgb;
using testing::TestVideo;
using testing::WriteTestVideo;

// Frames 0 and 1 blue, 2 green (on screen from 0.08 s to 0.12 s), then red.
Rgb ByFrame(int i) { return i < 2 ? Rgb{0, 0, 1} : i == 2 ? Rgb{0, 1, 0} : Rgb{1, 0, 0}; }

// The colour channel (0 red, 1 green, 2 blue) that clearly leads at the centre.
int Leading(const uikit::UIImage& image) {
  // The thresholds leave room for colours that do not come back exactly. A pixel of (20, 230, 15)
  // gives 1; a grey or mixed one gives -1, which no case expects.
  const uikit::CGImage& bitmap = *image.CGImage();
  const uint8_t* p = bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2);
  for (int c = 0; c < 3; ++c) {
    if (p[c] > 180 && p[(c + 1) % 3] < 80 && p[(c + 2) % 3] < 80) return c;
  }
  return -1;
}

class VideoFrameTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  qtest::TempDir dir_{"video_frame"};
};

TEST_F(VideoFrameTest, TakesTheFrameOnScreenAtTheMoment) {
  TestVideo video;
  video.colour = ByFrame;
  ASSERT_TRUE(WriteTestVideo(Path("clip.mp4"), video));

  struct Case {
    double at;
    int channel;
  };
  // Before the start, at the moment, and past the end (the last frame).
  for (const Case& c : {Case{0.0, 2}, Case{0.1, 1}, Case{0.5, 0}, Case{5.0, 0}}) {
    // The moment 0.1 falls inside the green frame's span of 0.08 s to 0.12 s, while 0.5 is well
    // into the red ones.
    SCOPED_TRACE(c.at);
    auto frame = CopyVideoFrame(Path("clip.mp4"), std::chrono::duration<double>(c.at));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->CGImage()->width(), 64);
    EXPECT_EQ(frame->CGImage()->height(), 48);
    EXPECT_EQ(frame->scale(), 1.0);
    EXPECT_EQ(frame->imageOrientation(), uikit::UIImageOrientation::up);
    EXPECT_EQ(Leading(*frame), c.channel);
  }
}

TEST_F(VideoFrameTest, CarriesTheQuarterTurnTheFileAsksFor) {
  for (auto [turn, orientation] : {std::pair{90, uikit::UIImageOrientation::right},
                                   std::pair{180, uikit::UIImageOrientation::down},
                                   std::pair{270, uikit::UIImageOrientation::left}}) {
    SCOPED_TRACE(turn);
    TestVideo video;
    video.turn = turn;
    const std::string path = Path("turned" + std::to_string(turn) + ".mp4");
    ASSERT_TRUE(WriteTestVideo(path, video));
    auto frame = CopyVideoFrame(path, std::chrono::duration<double>(0.1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->imageOrientation(), orientation);
    // The size is that of the picture as shown: 64 by 48 turned by 90 or 270 is 48 wide, turned by
    // 180 it is still 64.
    EXPECT_EQ(frame->size().width, turn == 180 ? 64 : 48);
  }
}

TEST_F(VideoFrameTest, WhatIsNoVideoGivesNoFrame) {
  std::ofstream(Path("notes.mp4")) << "not a video at all";
  EXPECT_EQ(CopyVideoFrame(Path("notes.mp4"), std::chrono::duration<double>(0.1)), nullptr);
  EXPECT_EQ(CopyVideoFrame(Path("missing.mp4"), std::chrono::duration<double>(0.1)), nullptr);
  EXPECT_EQ(CopyVideoFrame(dir_.path(), std::chrono::duration<double>(0.1)), nullptr);
}

}  // namespace
}  // namespace platform::media
