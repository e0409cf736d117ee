/*
 * Exercises the loader against a real probe module and the environment variable that names its
 * folders. Results are cached for the whole process by name, entry and version, so a test that
 * expects a fresh load or a log line needs a combination no earlier test has used.
 */
#include "platform/modules/loadable_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "platform/modules/testing/probe_table.h"
#include "tests/support/log_capture.h"

namespace platform::modules::testing {

// Outside the unnamed namespace because the probe module binds to this symbol when it is opened.
int ProgramAnswer(int x) { return x * 10; }

namespace {

// Sets the module path for one scope and puts the former state back at its end.
class ScopedModulePath {
 public:
  explicit ScopedModulePath(const char* value) {
    if (const char* old = getenv("QUORVEL_MODULE_PATH")) old_ = old;
    setenv("QUORVEL_MODULE_PATH", value, 1);
  }
  ~ScopedModulePath() {
    if (old_) {
      setenv("QUORVEL_MODULE_PATH", old_->c_str(), 1);
    } else {
      unsetenv("QUORVEL_MODULE_PATH");
    }
  }

 private:
  // Empty when the variable was not set, which differs from being set to an empty string: the
  // loader treats the two differently.
  std::optional<std::string> old_;
};

TEST(LoadableModuleTest, LoadsOnceAndBindsToTheProgram) {
  LogCapture log;
  const ProbeTable* probe =
      LoadModuleTable<ProbeTable>("quorvel_probe_module", "QuorvelProbeModule");
  ASSERT_NE(probe, nullptr) << "the module needs the program's symbols";
  // The program turns 4 into 40 and the module adds 1, which shows that the call crossed over and
  // came back.
  EXPECT_EQ(probe->answer(4), 41);
  // The same pointer comes from the cache, hence the single log line below.
  EXPECT_EQ(LoadModuleTable<ProbeTable>("quorvel_probe_module", "QuorvelProbeModule"), probe);
  EXPECT_EQ(log.Count("Module quorvel_probe_module loaded from"), 1u);
}

// Each case asks twice: the first call fails and logs, the second gets the remembered null. The
// last two cases find and open the file, and are refused for its entry or its version.
TEST(LoadableModuleTest, WhatCannotBeLoadedIsNullAndLoggedOnce) {
  struct Case {
    const char* name;
    const char* module;
    const char* entry;
    int version;
    const char* logged;
  };
  for (const Case& c : {
           Case{
               "no such file", "quorvel_missing_module", "QuorvelMissingModule", 1,
               "Module quorvel_missing_module not loaded, its services are unavailable: not found"},
           Case{"no such entry", "quorvel_probe_module", "QuorvelNoEntry", ProbeTable::kVersion,
                "has no QuorvelNoEntry"},
           Case{"another version", "quorvel_probe_module", "QuorvelProbeModule", 2,
                "is version 3, this program needs 2"},
       }) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(LoadModule(c.module, c.entry, c.version), nullptr);
    EXPECT_EQ(LoadModule(c.module, c.entry, c.version), nullptr);
    EXPECT_EQ(log.Count(c.logged), 1u);
  }
}

TEST(LoadableModuleTest, TheProgramsFolderComesBeforeTheBuildsUnlessTheEnvironmentNamesFolders) {
  {
    // Leading, doubled and trailing colons must not produce empty folder names.
    ScopedModulePath path(":/opt/a::/opt/b:");
    EXPECT_EQ(ModuleSearchPath(), (std::vector<std::string>{"/opt/a", "/opt/b"}));
  }
  // The default folders are used only while the variable is absent.
  unsetenv("QUORVEL_MODULE_PATH");
  const std::vector<std::string> folders = ModuleSearchPath();
  ASSERT_EQ(folders.size(), 2u);
  // The path is joined but not normalised, so the ".." stays in it; the test program itself runs
  // from platform/modules.
  EXPECT_NE(folders[0].find("/platform/modules/../lib/quorvel"), std::string::npos);
  EXPECT_EQ(folders[1], QUORVEL_BUILD_MODULE_DIR_FOR_TESTS);
}

TEST(LoadableModuleTest, TheFirstFolderThatOpensTheModuleServesIt) {
  // An empty file of the module's name in the first folder cannot be
  // opened; the next folder's module serves.
  char folder[] = "/tmp/quorvel-modules-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string broken = std::string(folder) + "/quorvel_probe_module.so";
  // Creates the file and leaves it empty, so it passes the loader's existence check and fails only
  // on opening.
  FILE* file = fopen(broken.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  ScopedModulePath path((std::string(folder) + ":" + QUORVEL_BUILD_MODULE_DIR_FOR_TESTS).c_str());
  LogCapture log;
  // An entry of its own, so that this load is not the first test's.
  const auto* probe =
      LoadModuleTable<ProbeTable>("quorvel_probe_module", "QuorvelProbeModuleAgain");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->answer(1), 11);
  EXPECT_TRUE(log.Contains(std::string("loaded from ") + QUORVEL_BUILD_MODULE_DIR_FOR_TESTS +
                           "/quorvel_probe_module.so"));
  // The file goes first, as rmdir removes only empty folders.
  unlink(broken.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace platform::modules::testing
