/*
 * Points the folder functions at a temporary directory through environment variables, then
 * compares the returned path and what is on disk. The first test changes the variables row by row
 * in one process, so a root remembered from an earlier row would fail a later one. The second
 * keeps one root and checks the folders below it.
 */
#include "platform/foundation/app_folders.h"

#include <filesystem>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform::foundation {
namespace {

using qtest::ScopedEnv;

TEST(AppFoldersTest, RootFollowsTheEnvironmentOnEveryCall) {
  qtest::TempDir dir("app_folders");
  // An empty base would turn the rows into folders such as /own at the top of the file system.
  ASSERT_FALSE(dir.path().empty());
  const std::string base = dir.path();
  struct Case {
    const char* what;
    std::optional<std::string> quorvel_home, xdg_data_home, home;
    std::string root;
  } cases[] = {
      {"own variable first", base + "/own", base + "/xdg", base + "/home", base + "/own"},
      {"trailing slash dropped", base + "/own/", std::nullopt, base + "/home", base + "/own"},
      {"empty own variable ignored", "", base + "/xdg", base + "/home", base + "/xdg/quorvel"},
      {"data folder next", std::nullopt, base + "/xdg", base + "/home", base + "/xdg/quorvel"},
      {"relative data folder ignored", std::nullopt, "rel/xdg", base + "/home",
       base + "/home/.local/share/quorvel"},
      {"home last", std::nullopt, std::nullopt, base + "/home",
       base + "/home/.local/share/quorvel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv own("QUORVEL_HOME", c.quorvel_home);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(AppRootDirectory(), c.root);
    EXPECT_EQ(HomeDirectory(), c.root);
    // Rows share a root in pairs, so creation shows in the first, third and fifth; the others find
    // the folder already there.
    EXPECT_TRUE(std::filesystem::is_directory(c.root));
  }
}

TEST(AppFoldersTest, FoldersLieUnderTheRootAndAreMadeOnFirstUse) {
  qtest::TempDir dir("app_folders");
  ASSERT_FALSE(dir.path().empty());
  // Not made here, so the first row's call has to create the root as well.
  const std::string root = dir.path() + "/fresh";
  ScopedEnv own("QUORVEL_HOME", root);
  struct Case {
    std::string (*folder)();
    std::string path;
  } cases[] = {
      {DocumentsDirectory, root + "/Documents"},
      {ApplicationSupportDirectory, root + "/Library/Application Support"},
      {CachesDirectory, root + "/Library/Caches"},
      {TemporaryDirectory, root + "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Has to come before the call, which makes the folder. The Caches row finds Library there from
    // the row above, but not its own folder.
    EXPECT_FALSE(std::filesystem::exists(c.path));
    EXPECT_EQ(c.folder(), c.path);
    EXPECT_TRUE(std::filesystem::is_directory(c.path));
    // Asking again leaves what is there alone.
    qtest::WriteFileText(c.path + "/kept", "x");
    EXPECT_EQ(c.folder(), c.path);
    EXPECT_EQ(qtest::ReadFileText(c.path + "/kept"), "x");
  }
}

}  // namespace
}  // namespace platform::foundation
