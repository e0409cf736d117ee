/*
 * Runs WriteFileAtomically against real temporary folders and checks three things after each
 * outcome: the contents, the error text and the number of entries left in the folder. The entry
 * count is what reveals a forgotten temporary file.
 */
#include "platform/foundation/atomic_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace platform::foundation {
namespace {

size_t EntriesIn(const std::string& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(AtomicFileTest, ReplacesTheFileWithTheGivenModeAndLeavesNoTemporaryFile) {
  qtest::TempDir dir("atomic_file");
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/session.json";
  ASSERT_TRUE(qtest::WriteFileText(path, "old contents that are longer"));

  std::string error;
  // The length 9 is given because a plain C string would end at the zero byte after "new"; the
  // write must go by size, not by terminator.
  ASSERT_TRUE(WriteFileAtomically(path, std::string("new\0bytes", 9), 0600, &error)) << error;
  EXPECT_EQ(qtest::ReadFileText(path), std::string("new\0bytes", 9));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // Empty data skips the write loop altogether and must still replace the nine bytes with an empty
  // file.
  ASSERT_TRUE(WriteFileAtomically(path, ""));
  EXPECT_EQ(qtest::ReadFileText(path), "");
}

TEST(AtomicFileTest, FailureLeavesTheOldFileAndNoTemporaryFile) {
  qtest::TempDir dir("atomic_file");
  ASSERT_FALSE(dir.path().empty());
  // The target is a non-empty folder: the rename fails after the data was written.
  const std::string target = dir.path() + "/busy";
  std::filesystem::create_directories(target + "/inside");
  std::string error;
  // A plain file cannot be renamed onto a folder, so every step before the rename succeeds and the
  // cleanup after it is what gets tested.
  EXPECT_FALSE(WriteFileAtomically(target, "data", 0644, &error));
  EXPECT_NE(error.find("rename"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // Here the folder does not exist, so the very first step fails and there is no temporary file to
  // remove.
  EXPECT_FALSE(WriteFileAtomically(dir.path() + "/missing/file", "data", 0644, &error));
  EXPECT_NE(error.find("create"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::foundation
