/*
 * Tests the photo library picker against fake platform pickers, with files in a temporary folder
 * in place of photos. pick() runs a whole round: it opens the picker, gives the fake the chosen
 * paths and pumps the driver until the answer arrives. The tests then check what the fake was
 * asked to present and the kinds of answer: image bytes, nothing picked, and picked but without
 * data.
 */
#include "Quorvel/Profile/ProfilePhotoLibraryAvatarPicker.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "gtest/gtest.h"
#include "platform/pickers/testing/fake_pickers.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using platform::pickers::testing::FakePickers;

class ProfilePhotoLibraryAvatarPickerTest : public ::testing::Test {
 protected:
  // The seed and the test's name go into the folder name, so tests of one run do not share files,
  // and the destructor can delete the whole folder.
  ProfilePhotoLibraryAvatarPickerTest() {
    folder_ = std::filesystem::temp_directory_path() /
              ("quorvel-avatar-picker-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  ~ProfilePhotoLibraryAvatarPickerTest() override { std::filesystem::remove_all(folder_); }

  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Shows the picker, lets the person pick |paths|, and waits for the answer,
  // which comes from the reading thread.
  std::optional<ProfileAvatarPicker::Picked> pick(std::vector<std::string> paths) {
    // The callback has to run exactly once: a second set_value would throw, and without a first
    // the loop below would not end.
    std::promise<std::optional<ProfileAvatarPicker::Picked>> answered;
    picker_.pickImage(presenter_, [&answered](std::optional<ProfileAvatarPicker::Picked> picked) {
      answered.set_value(std::move(picked));
    });
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(fake_.pickPhotos(std::move(paths)));
    auto answer = answered.get_future();
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      driver_.pump();
    }
    return answer.get();
  }

  quorvel::testing::UIKitDriver driver_;
  FakePickers fake_;
  // Declared after fake_, which it points to, so it is destroyed before the fake is.
  platform::pickers::ScopedPickers installed_{&fake_};
  platform::uikit::UIViewController presenter_;
  ProfilePhotoLibraryAvatarPicker picker_;
  std::filesystem::path folder_;
};

TEST_F(ProfilePhotoLibraryAvatarPickerTest, AsksForOneImageAndHandsOverItsBytes) {
  const std::string path = file("me.png", "png bytes");
  std::optional<ProfileAvatarPicker::Picked> picked = pick({path});
  ASSERT_EQ(fake_.presentations.size(), 1u);
  EXPECT_EQ(fake_.presentations[0].kind, FakePickers::Kind::photo);
  EXPECT_EQ(fake_.presentations[0].presenter, &presenter_);
  EXPECT_EQ(fake_.presentations[0].photo.filter, platform::pickers::PhotoFilter::images);
  EXPECT_EQ(fake_.presentations[0].photo.selectionLimit, 1);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->data, std::optional<std::string>("png bytes"));
}

TEST_F(ProfilePhotoLibraryAvatarPickerTest, CancelOrNonImageIsNothingPickedAndUnreadableIsNoData) {
  EXPECT_FALSE(pick({}).has_value());
  EXPECT_FALSE(pick({file("notes.txt", "text")}).has_value());
  // gone.jpg is never written: its load fails after it was accepted as an image, so the answer is
  // a Picked with empty data, not nullopt.
  std::optional<ProfileAvatarPicker::Picked> gone = pick({(folder_ / "gone.jpg").string()});
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->data.has_value());
}

}  // namespace
