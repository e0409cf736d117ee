#include "platform/modules/loadable_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "platform/modules/testing/probe_table.h"
#include "tests/support/log_capture.h"

namespace platform::modules::testing {

int ProgramAnswer(int x) { return x * 10; }

namespace {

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
  std::optional<std::string> old_;
};

TEST(LoadableModuleTest, LoadsOnceAndBindsToTheProgram) {
  LogCapture log;
  const ProbeTable* probe =
      LoadModuleTable<ProbeTable>("quorvel_probe_module", "QuorvelProbeModule");
  ASSERT_NE(probe, nullptr) << "the module needs the program's symbols";
  EXPECT_EQ(probe->answer(4), 41);
  EXPECT_EQ(LoadModuleTable<ProbeTable>("quorvel_probe_module", "QuorvelProbeModule"), probe);
  EXPECT_EQ(log.Count("Module quorvel_probe_module loaded from"), 1u);
}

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

TEST(LoadableModuleTest, EnvironmentFoldersComeFirstThenTheProgramsThenTheBuilds) {
  ScopedModulePath path(":/opt/a::/opt/b:");
  const std::vector<std::string> folders = ModuleSearchPath();
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0], "/opt/a");
  EXPECT_EQ(folders[1], "/opt/b");
  EXPECT_NE(folders[2].find("/platform/modules/../lib/quorvel"), std::string::npos);
  EXPECT_EQ(folders[3], QUORVEL_BUILD_MODULE_DIR_FOR_TESTS);
}

TEST(LoadableModuleTest, AFolderOfTheEnvironmentIsTriedFirst) {
  // An empty module file there is opened before the build's copy, and its
  // failure is in the log line.
  char folder[] = "/tmp/quorvel-modules-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string broken = std::string(folder) + "/quorvel_probe_module.so";
  FILE* file = fopen(broken.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  ScopedModulePath path(folder);
  LogCapture log;
  const auto* probe = LoadModule("quorvel_probe_module", "QuorvelProbeModule", 7);
  EXPECT_EQ(probe, nullptr);
  EXPECT_TRUE(log.Contains(broken));
  unlink(broken.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace platform::modules::testing
