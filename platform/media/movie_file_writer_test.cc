/*
 * Writes short movies with MovieFileWriter and reads them back through ReadMediaFileFacts and
 * CopyVideoFrame, so container, timing and colours are checked on the finished file. Further tests
 * spoil a movie on the way or refuse it at the start, and then look for a file left behind. They
 * share one small set of valid settings and change one thing at a time.
 */
#include "platform/media/movie_file_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/files/media_file_facts.h"
#include "platform/media/files/video_frame.h"
#include "tests/support/temp_dir.h"

namespace platform::media {
namespace {

struct Rgb8 {
  uint8_t r, g, b;
};

// Two pictures per second match the half-second steps used below, so the last picture lasts as
// long as the others.
constexpr MovieSettings kSettings{
    .width = 64, .height = 48, .averageBitRate = 250000, .expectedFrameRate = 2};

// A picture in |colour| whose rows are padded past the pixels, as a pixel
// buffer's rows may be; the padding is garbage that must not show.
std::vector<uint8_t> Picture(Rgb8 colour, size_t bytesPerRow) {
  std::vector<uint8_t> bgra(bytesPerRow * kSettings.height, 0x5A);
  for (int y = 0; y < kSettings.height; ++y) {
    for (int x = 0; x < kSettings.width; ++x) {
      // The row starts at y times the padded length, not y times the width, and the bytes go in as
      // blue, green, red, alpha.
      uint8_t* p = &bgra[y * bytesPerRow + x * 4];
      p[0] = colour.b;
      p[1] = colour.g;
      p[2] = colour.r;
      p[3] = 255;
    }
  }
  return bgra;
}

bool Near(const uikit::UIImage& image, int x, int y, Rgb8 colour) {
  const uint8_t* p = image.CGImage()->pixel(x, y);
  // The still's bytes are in red, green, blue order. A difference of up to 8 per channel is
  // allowed because encoding and colour conversion do not return exact values.
  return std::abs(p[0] - colour.r) <= 8 && std::abs(p[1] - colour.g) <= 8 &&
         std::abs(p[2] - colour.b) <= 8;
}

class MovieFileWriterTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  qtest::TempDir dir_{"movie_writer"};
};

TEST_F(MovieFileWriterTest, PicturesBecomeAQuickTimeH264MovieShownEachAtItsTime) {
  const Rgb8 colours[] = {{13, 110, 253}, {14, 165, 233}, {220, 40, 40}};
  const std::string path = Path("clip.mov");
  std::string error;
  auto writer = MovieFileWriter::Create(path, kSettings, &error);
  ASSERT_NE(writer, nullptr) << error;
  // 64 * 4 + 32 gives rows of 288 bytes, of which the last 32 are padding.
  const size_t bytesPerRow = kSettings.width * 4 + 32;
  for (int i = 0; i < 3; ++i) {
    // The temporary picture is gone after this statement, so append() must have finished with the
    // pixels by the time it returns. The pictures start at 0, 0.5 and 1 s.
    ASSERT_TRUE(writer->append(Picture(colours[i], bytesPerRow).data(), bytesPerRow, i * 0.5))
        << writer->error();
  }
  ASSERT_TRUE(writer->finish()) << writer->error();
  // A second call is refused but must not undo the first: the checks below still find the file.
  EXPECT_FALSE(writer->finish());
  writer.reset();  // a finished movie stays

  const std::optional<MediaFileFacts> facts = ReadMediaFileFacts(path);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->majorBrand, "qt  ");
  EXPECT_TRUE(facts->hasVideo);
  EXPECT_FALSE(facts->hasAudio);
  EXPECT_EQ(facts->videoCodec, "h264");
  EXPECT_EQ(facts->width, 64);
  EXPECT_EQ(facts->height, 48);
  EXPECT_EQ(facts->videoFrames, 3);
  // The last picture lasts one expected frame, as the others do.
  EXPECT_NEAR(facts->duration, 1.5, 1e-3);

  struct Case {
    double at;
    int picture;
  };
  // The second picture covers 0.5 s to 1 s, so 0.6 falls in it. The moment 1.4 is still the third
  // picture, shortly before the end at 1.5.
  for (const Case& c : {Case{0.1, 0}, Case{0.6, 1}, Case{1.1, 2}, Case{1.4, 2}}) {
    SCOPED_TRACE(c.at);
    auto frame = CopyVideoFrame(path, std::chrono::duration<double>(c.at));
    ASSERT_NE(frame, nullptr);
    // Points near two opposite corners are compared, so rows shifted by the padding would show.
    EXPECT_TRUE(Near(*frame, 4, 4, colours[c.picture]));
    EXPECT_TRUE(Near(*frame, 60, 44, colours[c.picture]));
  }
}

TEST_F(MovieFileWriterTest, AMovieThatFailsOrIsLeftUnfinishedLeavesNoFile) {
  const std::vector<uint8_t> blue = Picture({0, 0, 255}, kSettings.width * 4);
  const size_t row = kSettings.width * 4;
  struct Case {
    const char* name;
    std::function<void(MovieFileWriter&)> use;
  };
  // Each case gets a fresh writer and a file of its own, named after the case.
  const Case cases[] = {
      {"let go after a picture",
       [&](MovieFileWriter& w) { EXPECT_TRUE(w.append(blue.data(), row, 0)); }},
      {"finished with no picture", [&](MovieFileWriter& w) { EXPECT_FALSE(w.finish()); }},
      {"a picture not later than the one before",
       [&](MovieFileWriter& w) {
         // The first picture need not be at 0. The second is refused because an equal time is not
         // a later one.
         EXPECT_TRUE(w.append(blue.data(), row, 0.5));
         EXPECT_FALSE(w.append(blue.data(), row, 0.5));
         EXPECT_FALSE(w.error().empty());
         // The movie is lost: nothing more is taken.
         EXPECT_FALSE(w.append(blue.data(), row, 1.0));
         EXPECT_FALSE(w.finish());
       }},
      {"rows shorter than the picture",
       [&](MovieFileWriter& w) {
         // One pixel short: 252 bytes where 256 are needed. The refusal also ends the movie, so
         // finishing fails as well.
         EXPECT_FALSE(w.append(blue.data(), row - 4, 0));
         EXPECT_FALSE(w.finish());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".mov");
    auto writer = MovieFileWriter::Create(path, kSettings);
    ASSERT_NE(writer, nullptr);
    c.use(*writer);
    // The destructor removes the file, so its absence can be checked only once the writer is gone.
    writer.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(MovieFileWriterTest, MoviesThatCannotBeStarted) {
  ASSERT_TRUE(qtest::WriteFileText(Path("plain"), "a file, not a folder"));
  // Spoils a copy of the valid settings in one field, so that a refusal can be put down to that
  // field alone.
  const auto with = [](std::function<void(MovieSettings&)> change) {
    MovieSettings s = kSettings;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    std::string path;
    MovieSettings settings;
  };
  // The first two cases have usable settings and fail when the file is to be created. The others
  // are turned away by the factory's check, before there is a writer.
  const Case cases[] = {
      {"missing folder", Path("missing/a.mov"), kSettings},
      {"folder that is a file", Path("plain/a.mov"), kSettings},
      {"odd width", Path("odd.mov"), with([](MovieSettings& s) { s.width = 63; })},
      {"no height", Path("flat.mov"), with([](MovieSettings& s) { s.height = 0; })},
      {"no frame rate", Path("still.mov"), with([](MovieSettings& s) { s.expectedFrameRate = 0; })},
      {"no bit rate", Path("mute.mov"), with([](MovieSettings& s) { s.averageBitRate = 0; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(MovieFileWriter::Create(c.path, c.settings, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
}

}  // namespace
}  // namespace platform::media
