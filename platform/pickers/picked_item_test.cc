/*
 * Checks how picked items are typed, limited in size and loaded. The typing test works on names
 * alone, while the others write small files into a temporary folder. The size test calls
 * ReadPickedFile directly with small limits, which avoids creating a file near the real one. The
 * loading test starts three requests at once and waits for all of them before looking at the
 * results.
 */
#include "platform/pickers/picked_item.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/global_queues.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace platform::pickers {
namespace {

TEST(PickedItemTest, TypesFollowTheFileName) {
  // None of these files needs to exist. The upper-case names show that case is ignored, and the
  // last two are neither image nor movie yet still count as items.
  struct Case {
    const char* path;
    bool image, movie;
  } cases[] = {
      {"/x/a.JPG", true, false}, {"/x/a.heic", true, false},      {"/x/a.mov", false, true},
      {"/x/a.MP4", false, true}, {"/x/report.pdf", false, false}, {"/x/noext", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PickedItem item(c.path);
    EXPECT_EQ(item.hasItemConformingTo(ContentType::image), c.image);
    EXPECT_EQ(item.hasItemConformingTo(ContentType::movie), c.movie);
    EXPECT_TRUE(item.hasItemConformingTo(ContentType::item));
  }
}

TEST(PickedItemTest, ReadingRefusesFilesOverTheLimit) {
  qtest::TempDir dir("picked");
  const std::string path = dir.path() + "/a.jpg";
  ASSERT_TRUE(qtest::WriteFileText(path, std::string(1000, 'x')));
  PickerError error;
  // The limit is inclusive: 1000 bytes pass at 1000 and are refused at 999.
  EXPECT_EQ(ReadPickedFile(path, &error, 1000), std::string(1000, 'x'));
  EXPECT_FALSE(ReadPickedFile(path, &error, 999).has_value());
  EXPECT_EQ(error.code, PickerErrorCode::tooLarge);
  EXPECT_EQ(error.message, kPickedFileTooLargeMessage);
  // The same error object is reused, so the code must change from tooLarge to unreadable here.
  EXPECT_FALSE(ReadPickedFile(dir.path() + "/absent.jpg", &error).has_value());
  EXPECT_EQ(error.code, PickerErrorCode::unreadable);
  EXPECT_EQ(kMaxPickedFileBytes, 100u * 1024 * 1024);
}

TEST(PickedItemTest, RepresentationsLoadOffTheMainThread) {
  qtest::TempDir dir("picked");
  const std::string path = dir.path() + "/clip.mov";
  ASSERT_TRUE(qtest::WriteFileText(path, "movie bytes"));
  PickedItem item(path);

  // Raised last in each completion, so once the test sees 3, the results stored before it are
  // visible too.
  std::atomic<int> done{0};
  std::optional<std::string> data, file;
  std::optional<PickerError> wrong;
  bool off_main = true;
  item.loadDataRepresentation(ContentType::movie, [&](auto d, auto) {
    off_main = off_main && !dispatch::IsMainThread();
    data = d;
    ++done;
  });
  item.loadFileRepresentation(ContentType::movie, [&](auto f, auto) {
    off_main = off_main && !dispatch::IsMainThread();
    file = f;
    ++done;
  });
  // Asks for a .mov as an image. The refusal also arrives through the completion, so it counts
  // towards the three.
  item.loadDataRepresentation(ContentType::image, [&](auto, auto e) {
    wrong = e;
    ++done;
  });
  // No pumping is needed: these completions run on a global queue, not the main one.
  ASSERT_TRUE(qtest::WaitUntil([&] { return done == 3; }));
  EXPECT_TRUE(off_main);
  EXPECT_EQ(data, "movie bytes");
  EXPECT_EQ(file, path);
  ASSERT_TRUE(wrong.has_value());
  EXPECT_EQ(wrong->code, PickerErrorCode::wrongType);
}

}  // namespace
}  // namespace platform::pickers
