/*
 * Checks the mapping helpers against real files in a temporary directory. The cases cover a new
 * file that is filled with zeros and mapped again, a short file that already exists, and arguments
 * or paths that must fail. They look at the file system as well as the handle, since leftover
 * files and unallocated space do not show in the return value.
 */
#include "core/comm/mmap_util.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  // Must stay declared before dir_: members are initialised in declaration order and dir_ reads
  // its path.
  qtest::TempDir temp_{"mmap_util_test"};
  std::string dir_ = temp_.path();
};

TEST_F(MappedFileTest, CreatesZeroFilledFileThatTakesItsSpace) {
  std::string path = dir_ + "/buffer.mmap2";
  boost::iostreams::mapped_file handle;
  ASSERT_TRUE(OpenMappedFile(path.c_str(), 153600, handle));
  ASSERT_EQ(153600u, handle.size());
  for (size_t i = 0; i < handle.size(); ++i) ASSERT_EQ(0, handle.data()[i]);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(153600, st.st_size);
  // st_blocks counts units of 512 bytes, so 153600 bytes need at least 300 of them.
  EXPECT_GE(st.st_blocks * 512, 153600);  // not a sparse file
  handle.data()[10] = 'x';
  CloseMappedFile(handle);
  EXPECT_FALSE(handle.is_open());

  // Writes through the mapping reach the file; an existing file keeps its length.
  ASSERT_TRUE(OpenMappedFile(path.c_str(), 4096, handle));
  EXPECT_EQ(153600u, handle.size());
  EXPECT_EQ('x', handle.data()[10]);
  // Opening an open handle again remaps it.
  ASSERT_TRUE(OpenMappedFile(path.c_str(), 4096, handle));
  EXPECT_EQ('x', handle.data()[10]);
  CloseMappedFile(handle);
  CloseMappedFile(handle);  // closing twice is harmless
}

TEST_F(MappedFileTest, ExistingShortFileIsMappedAtItsOwnLength) {
  std::string path = dir_ + "/short";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite("0123456789", 1, 10, f);
  fclose(f);
  boost::iostreams::mapped_file handle;
  ASSERT_TRUE(OpenMappedFile(path.c_str(), 153600, handle));
  // The requested 153600 only matters when a file is created, so callers have to take the usable
  // length from handle.size().
  EXPECT_EQ(10u, handle.size());
  CloseMappedFile(handle);
}

TEST_F(MappedFileTest, FailuresReturnFalseWithoutLeavingFiles) {
  boost::iostreams::mapped_file handle;
  EXPECT_FALSE(OpenMappedFile(nullptr, 100, handle));
  EXPECT_FALSE(OpenMappedFile("", 100, handle));
  EXPECT_FALSE(OpenMappedFile((dir_ + "/a").c_str(), 0, handle));
  // The parent directory does not exist, so stat fails, creation is tried, and the open fails
  // inside boost.
  EXPECT_FALSE(OpenMappedFile((dir_ + "/missing/dir/file").c_str(), 100, handle));
  EXPECT_FALSE(handle.is_open());
  // An empty existing file cannot be mapped.
  std::string empty = dir_ + "/empty";
  fclose(fopen(empty.c_str(), "wb"));
  EXPECT_FALSE(OpenMappedFile(empty.c_str(), 100, handle));
  // Size 0 is refused before the path is touched, so no file may appear.
  EXPECT_NE(0, access((dir_ + "/a").c_str(), F_OK));
}

}  // namespace
