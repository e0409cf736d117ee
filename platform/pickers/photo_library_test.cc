/*
 * Saves a small bitmap through the shared photo library and decodes the resulting file again, with
 * the home folder moved into a temporary one so that the real pictures folder stays untouched.
 */
#include "platform/pickers/photo_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dispatch/global_queues.h"
#include "platform/graphics/image_codec.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace platform::pickers {
namespace {

TEST(PhotoLibraryTest, SavedPicturesLandInThePicturesFolderAsPng) {
  qtest::TempDir dir("photos");
  // The pictures folder of a home of the test's own, with no folder settings.
  qtest::ScopedEnv home("HOME", dir.path());
  // The folder settings are looked up under this path, so those of the account running the test
  // cannot send the picture elsewhere.
  qtest::ScopedEnv config("XDG_CONFIG_HOME", dir.path() + "/.config");
  quorvel::testing::UIKitDriver driver;
  PhotoLibrary& library = PhotoLibrary::shared();
  EXPECT_EQ(library.addOnlyAuthorizationStatus(), PhotoAuthorizationStatus::authorized);

  auto bitmap = std::make_shared<uikit::CGImage>(8, 4);
  // Sets the first byte of the pixels in the top row, a mark that one of them, at x = 3, is
  // checked for after decoding.
  for (int x = 0; x < 8; ++x) bitmap->pixel(x, 0)[0] = 255;
  // Empty until the completion runs, which keeps "not answered yet" apart from "answered false".
  std::optional<bool> saved;
  library.saveImage(*uikit::UIImage::imageWithCGImage(bitmap),
                    [&](bool ok, std::optional<std::string>) { saved = ok; });
  // The completion runs on the main queue, so the wait has to pump it.
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver.pump();
    return saved.has_value();
  }));
  EXPECT_TRUE(*saved);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/Pictures/Quorvel"))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".png");
  auto image = uikit::ImageWithContentsOfFile(files[0].string());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->CGImage()->width(), 8);
  EXPECT_EQ(image->CGImage()->pixel(3, 0)[0], 255);
}

}  // namespace
}  // namespace platform::pickers
