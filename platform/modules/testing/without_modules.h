// For tests of what a service does where its module cannot be found: runs a
// check in a new process of the test program (modules stay open for good, so
// the check needs one that has opened none) whose module path is a folder
// that holds none. The check returns what it found wrong, empty when nothing.
#ifndef PLATFORM_MODULES_TESTING_WITHOUT_MODULES_H_
#define PLATFORM_MODULES_TESTING_WITHOUT_MODULES_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace platform::modules::testing {

inline void ExpectWithoutModules(const std::function<std::string()>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QUORVEL_MODULE_PATH", "/nonexistent/quorvel-modules", 1);
        const std::string wrong = check();
        if (!wrong.empty()) std::fprintf(stderr, "without modules: %s\n", wrong.c_str());
        std::fflush(stderr);
        _exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace platform::modules::testing

#endif  // PLATFORM_MODULES_TESTING_WITHOUT_MODULES_H_
