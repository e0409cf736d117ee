/*
 * Tests the file-backed defaults through what other instances and other processes see, then the
 * decoder alone, then the replacement of the standard defaults. Tests on the fixture write to a
 * path in a temporary directory and often read back through a second FileUserDefaults, so that a
 * value held only in the writer's memory would not pass. Forked children do the same across
 * processes.
 */
#include "platform/foundation/user_defaults.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/foundation/file_user_defaults.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform::foundation {
namespace {

using Dictionary = DefaultsValue::Dictionary;
using Array = DefaultsValue::Array;

// Only builds the path. The Preferences directory is not created here, so the first write has to
// make it.
class FileUserDefaultsTest : public ::testing::Test {
 protected:
  FileUserDefaultsTest() : dir_("user_defaults"), path_(dir_.path() + "/Preferences/app.json") {}

  // Must stay declared before |path_|, whose initializer reads it.
  qtest::TempDir dir_;
  std::string path_;
};

// Values whose kind a careless file format would blur.
std::vector<std::pair<std::string, DefaultsValue>> Samples() {
  // The negative number is -(2^53 + 1), which a double cannot hold: a format that went through one
  // would return ...992. The first byte string needs its explicit length of 11 because it starts
  // with a NUL. The dictionary with a "$data" key must stay a dictionary, although the file marks
  // bytes with that same key.
  return {
      {"true", true},
      {"one", 1},
      {"zero", 0},
      {"real one", 1.0},
      {"negative", int64_t{-9007199254740993}},
      {"text", "Quorvel.Mobile"},
      {"text that reads as a number", "1"},
      {"bytes", DefaultsValue::FromBytes(std::string("\0\xff{\"$data\"}", 11))},
      {"empty bytes", DefaultsValue::FromBytes("")},
      {"array", Array{true, 1, "1", DefaultsValue::FromBytes("x")}},
      {"dictionary", Dictionary{{"enabled", true},
                                {"startMinutes", 1320},
                                {"$data", "not data"},
                                {"$$", 2},
                                {"nested", Dictionary{{"k", Array{}}}}}},
  };
}

TEST_F(FileUserDefaultsTest, EveryKindComesBackAsTheSameKindInAnotherInstance) {
  {
    // The writer is gone before the reader is made, so the values can only come from the file.
    FileUserDefaults writer(path_);
    for (const auto& [key, value] : Samples()) writer.set(key, value);
  }
  FileUserDefaults reader(path_);
  for (const auto& [key, value] : Samples()) {
    EXPECT_EQ(reader.object(key), value) << key;
  }
  EXPECT_EQ(reader.boolValue("true"), true);
  EXPECT_FALSE(reader.integer("true").has_value()) << "true is not 1";
  EXPECT_EQ(reader.integer("one"), 1);
  EXPECT_FALSE(reader.boolValue("one").has_value()) << "1 is not true";
  EXPECT_FALSE(reader.integer("real one").has_value());
  EXPECT_FALSE(reader.string("bytes").has_value());
  EXPECT_FALSE(reader.data("text").has_value());
  EXPECT_FALSE(reader.string("missing").has_value());
}

TEST_F(FileUserDefaultsTest, FileIsPrivateAndNoTemporaryFileStays) {
  FileUserDefaults defaults(path_);
  defaults.set("Quorvel.Mobile", "13800000000");
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/Preferences")) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "app.json" || name == "app.json.lock") << name;
  }
}

TEST_F(FileUserDefaultsTest, RemoveTakesTheKeyAwayForEveryReader) {
  FileUserDefaults a(path_);
  FileUserDefaults b(path_);
  a.set("Quorvel.Mobile", "13800000000");
  a.set("Quorvel.AppAPIBaseURL", "https://api.example");
  // |b| was made before |a| wrote, so it has to notice the change in the file; the removal below
  // checks the other direction.
  EXPECT_EQ(b.string("Quorvel.Mobile"), "13800000000");
  b.removeObject("Quorvel.Mobile");
  EXPECT_FALSE(a.object("Quorvel.Mobile").has_value());
  EXPECT_EQ(a.string("Quorvel.AppAPIBaseURL"), "https://api.example");
}

TEST_F(FileUserDefaultsTest, UnreadableFileReadsEmptyAndTheNextChangeReplacesIt) {
  std::filesystem::create_directories(dir_.path() + "/Preferences");
  // JSON cut off in the middle, as an interrupted write might leave it.
  ASSERT_TRUE(qtest::WriteFileText(path_, "{\"half\": "));
  FileUserDefaults defaults(path_);
  EXPECT_FALSE(defaults.object("half").has_value());
  defaults.set("k", "v");
  // A fresh instance proves that the damaged text was replaced on disk.
  EXPECT_EQ(FileUserDefaults(path_).string("k"), "v");
}

// Runs |child| in a forked process and returns its exit status.
template <typename F>
int InChildProcess(F child) {
  // The child leaves through _exit, so it never returns into its copy of the test, and no
  // destructor or exit handler inherited from the parent runs there.
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileUserDefaultsTest, ValuesWrittenByOneProcessAreReadByAnother) {
  FileUserDefaults parent(path_);
  parent.set("before", "x");  // the parent has read the file before the child writes
  // The child reports through its exit status, because a failed EXPECT there would be recorded
  // only in the child's own memory.
  ASSERT_EQ(InChildProcess([&] {
              FileUserDefaults child(path_);
              child.set("flag", true);
              child.set("count", 1);
              return child.string("before") == "x" ? 0 : 1;
            }),
            0);
  EXPECT_EQ(parent.object("flag"), DefaultsValue(true));
  EXPECT_EQ(parent.object("count"), DefaultsValue(1));
  // The kinds must stay distinct across processes too: true does not come back as 1.
  EXPECT_FALSE(parent.object("flag") == DefaultsValue(1));

  parent.set("from parent", DefaultsValue::FromBytes("\x01"));
  EXPECT_EQ(InChildProcess([&] {
              FileUserDefaults child(path_);
              return child.data("from parent") == "\x01" && child.boolValue("flag") == true ? 0 : 1;
            }),
            0);
}

TEST_F(FileUserDefaultsTest, ChangesOfTwoProcessesAtOnceAreAllKept) {
  // The two processes write 40 keys each under different prefixes. A writer that saved its own
  // older view of the whole file would drop keys the other had just added, and the loop at the end
  // would miss them.
  constexpr int kEach = 40;
  FileUserDefaults parent(path_);
  parent.set("start", 0);
  const pid_t pid = fork();
  if (pid == 0) {
    FileUserDefaults child(path_);
    for (int i = 0; i < kEach; ++i) child.set("child." + std::to_string(i), i);
    _exit(0);
  }
  for (int i = 0; i < kEach; ++i) parent.set("parent." + std::to_string(i), i);
  int status = 0;
  // The child must be finished before the reader looks, or its last keys might not be written yet.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  FileUserDefaults reader(path_);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(reader.integer("child." + std::to_string(i)), i);
    EXPECT_EQ(reader.integer("parent." + std::to_string(i)), i);
  }
}

// Empty and cut text fail as JSON; the array, the number and the string are valid JSON but not
// objects. Both cases give none.
TEST(FileUserDefaultsDecodeTest, OnlyAnObjectIsADefaultsFile) {
  for (const char* text : {"", "[]", "1", "\"x\"", "{\"a\": "}) {
    EXPECT_FALSE(FileUserDefaults::Decode(text).has_value()) << text;
  }
  // A malformed data object is left out, its neighbours stay.
  std::optional<Dictionary> values = FileUserDefaults::Decode(
      R"({"bad": {"$data": "%%"}, "good": 2, "huge": 18446744073709551615})");
  ASSERT_TRUE(values.has_value());
  // The huge number is 2^64 - 1, beyond the int64_t maximum of 9223372036854775807. It is left out
  // as the malformed data is, not wrapped to -1.
  EXPECT_EQ(*values, (Dictionary{{"good", 2}}));
}

TEST(StandardUserDefaultsTest, ReplacementStandsInWhileInstalled) {
  qtest::TempDir root("standard_defaults");
  // Set ahead of the Standard() call below, since the file's path is worked out once, on first
  // use.
  qtest::ScopedEnv home("QUORVEL_HOME", root.path());
  MemoryUserDefaults memory;
  UserDefaults* own = &UserDefaults::Standard();
  {
    ScopedStandardUserDefaults scoped(memory);
    UserDefaults::Standard().set("Quorvel.Mobile", "1");
    EXPECT_EQ(&UserDefaults::Standard(), &memory);
  }
  EXPECT_EQ(&UserDefaults::Standard(), own);
  // The write went to |memory| and outlasts the scope, which only redirected Standard().
  EXPECT_EQ(memory.string("Quorvel.Mobile"), "1");
}

}  // namespace
}  // namespace platform::foundation
