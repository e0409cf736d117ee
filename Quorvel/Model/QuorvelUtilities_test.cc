/*
 * Checks thumbnail sizes and crops on blank or striped bitmaps, and the path helpers against a
 * temporary home folder. The path tests share a fixture that points QUORVEL_HOME at that folder
 * and afterwards clears both the variable and the user id, since both are process-wide state.
 */
#include "Quorvel/Model/QuorvelUtilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "platform/graphics/image.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::uikit::CGImage;
using platform::uikit::UIImage;

std::shared_ptr<UIImage> Blank(int w, int h) {
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(w, h));
}

TEST(QuorvelUtilities, ThumbnailSizesAndCrops) {
  struct Case {
    int w, h;
    double box_w, box_h;
    int out_w, out_h;
  } cases[] = {
      {1000, 500, 120, 120, 120, 60},      // ordinary, wide
      {500, 1000, 120, 120, 60, 120},      // ordinary, tall
      {400, 300, 1024, 1024, 1024, 768},   // enlarged to touch the box
      {3000, 1000, 120, 120, 150, 50},     // long, narrower than the strip: no cut
      {6000, 1000, 120, 120, 240, 50},     // long: centred 240 cut
      {2400, 1000, 120, 120, 50, 21},      // exactly 2.4: scaled by width, not cut
      {1000, 6000, 180, 120, 75, 240},     // tall strip, cut to 240
      {6000, 1000, 1024, 1024, 240, 427},  // the strip is 240 whatever the box
  };
  // The tall strip, traced: 1000x6000 in 180x120 scales by 180 * 100 / 1000 / 240 = 0.075 to
  // 75x450, then is cut to 75x240. At exactly 2.4 the factor is 120 * 100 / 2400 / 240, about
  // 0.0208, giving 50 by 20.8, which rounds to 21.
  for (const Case& c : cases) {
    auto thumb = QuorvelUtilities::generateThumbnail(Blank(c.w, c.h), c.box_w, c.box_h);
    ASSERT_NE(thumb, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(thumb->CGImage()->width(), c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(thumb->CGImage()->height(), c.out_h) << c.w << "x" << c.h;
  }
  EXPECT_EQ(QuorvelUtilities::generateThumbnail(nullptr, 120, 120), nullptr);
  EXPECT_EQ(QuorvelUtilities::generateThumbnail(Blank(100, 100), 0, 120), nullptr);
  EXPECT_EQ(QuorvelUtilities::generateThumbnail(Blank(100, 100), 120, -1), nullptr);
}

TEST(QuorvelUtilities, LongCropIsCentred) {
  // 6000x1000, opaque black with one bright column at x = 3000 (the middle).
  auto bitmap = std::make_shared<CGImage>(6000, 1000);
  for (int y = 0; y < 1000; ++y) {
    for (int x = 0; x < 6000; ++x) bitmap->pixel(x, y)[3] = 255;
    // Forty source columns shrink by 0.05 to two, 149 and 150 of 300, which become 119 and 120
    // after the cut. A single column would be blended away.
    for (int x = 2980; x < 3020; ++x) bitmap->pixel(x, y)[0] = 255;
  }
  auto thumb = QuorvelUtilities::generateThumbnail(UIImage::imageWithCGImage(bitmap), 120, 120);
  ASSERT_NE(thumb, nullptr);
  // Rendered 300 wide, cut from x = 30: the middle lands at 120 of 240.
  EXPECT_GT(thumb->CGImage()->pixel(120, 25)[0], 100);
  // Column 10 of the cut comes from around source column 800, far from the bright band.
  EXPECT_EQ(thumb->CGImage()->pixel(10, 25)[0], 0);
}

class QuorvelSandboxPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // home path.
    ASSERT_FALSE(home_.path().empty());
    setenv("QUORVEL_HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORVEL_HOME");
    // The service is a shared instance; a user id left behind would add a folder to the paths of
    // later tests.
    QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
  }
  qtest::TempDir home_{"quorvel_home"};
};

// The old container does not exist, so these paths pass the existence check and get rewritten.
// "library" is matched in any case but keeps its spelling.
TEST_F(QuorvelSandboxPaths, StalePathsAreReRooted) {
  const std::string& home = home_.path();
  const std::string old = "/var/mobile/Containers/Data/Application/OLD-ID/";
  struct Case {
    std::optional<std::string> in;
    std::string out;
  } cases[] = {
      {std::nullopt, home + "/Documents"},
      {"", home + "/Documents"},
      {old + "Documents/7/IMG/x.jpg", home + "/Documents/7/IMG/x.jpg"},
      {old + "library/Caches/a.bin", home + "/library/Caches/a.bin"},
      {old + "tmp/Documents/b", home + "/tmp/Documents/b"},  // earliest word wins
      {old + "Other/x", old + "Other/x"},                    // no word: unchanged
      {"/var/tmp/x", "/var/tmp/x"},                          // no marker
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuorvelUtilities::getSandBoxFilePath(c.in), c.out) << c.in.value_or("<absent>");
  }
}

TEST_F(QuorvelSandboxPaths, ExistingPathIsLeftAlone) {
  // A real file whose path happens to contain the marker.
  const std::string dir = home_.path() + "/Containers/Data/Application/ID/Documents";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(qtest::WriteFileText(dir + "/x.jpg", "x"));
  // Without the existence check this path would be cut at its "Documents" and become
  // home/Documents/x.jpg, another file.
  EXPECT_EQ(QuorvelUtilities::getSandBoxFilePath(dir + "/x.jpg"), dir + "/x.jpg");
}

TEST_F(QuorvelSandboxPaths, PerUserDocumentFolders) {
  const std::string docs = home_.path() + "/Documents";
  // Must come before a user id is set: it expects no user folder.
  EXPECT_EQ(QuorvelUtilities::getDocumentPathWithComponent("IMG/"), docs + "/IMG");

  QuorvelNetworkService::sharedInstance().setUserId(" 42\n");
  std::string files = QuorvelUtilities::getDocumentPathWithComponent("/Files");
  EXPECT_EQ(files, docs + "/42/Files");
  EXPECT_TRUE(std::filesystem::is_directory(files));
  // An empty component gives the user's folder itself, without a trailing slash.
  EXPECT_EQ(QuorvelUtilities::getDocumentPathWithComponent(""), docs + "/42");
  EXPECT_EQ(QuorvelUtilities::getDocumentPathWithComponent("/a/b/"), docs + "/42/a/b");
  // Ideographic and no-break spaces are white space too.
  QuorvelNetworkService::sharedInstance().setUserId("\u300042\u00a0");
  EXPECT_EQ(QuorvelUtilities::getDocumentPathWithComponent("/Files"), docs + "/42/Files");
}

}  // namespace
