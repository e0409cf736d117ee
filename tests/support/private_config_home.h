// For test programs whose toolkit keeps per-user settings (the file dialog's
// history, the sound server's cookie): they go to a fresh folder of the
// program's own, removed at exit, instead of the user's configuration.
#ifndef TESTS_SUPPORT_PRIVATE_CONFIG_HOME_H_
#define TESTS_SUPPORT_PRIVATE_CONFIG_HOME_H_

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace qtest {

// Call before the toolkit starts (a static initializer of the test file).
inline bool UsePrivateConfigHome() {
  static TempDir home("config_home");
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  return true;
}

}  // namespace qtest

#endif  // TESTS_SUPPORT_PRIVATE_CONFIG_HOME_H_
