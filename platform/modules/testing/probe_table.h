// The probe module's table (testing/probe_module.cc), and the function of
// the test program that the module calls.
#ifndef PLATFORM_MODULES_TESTING_PROBE_TABLE_H_
#define PLATFORM_MODULES_TESTING_PROBE_TABLE_H_

#include "platform/modules/loadable_module.h"

namespace platform::modules::testing {

struct ProbeTable : ModuleTable {
  static constexpr int kVersion = 3;
  int (*answer)(int);
};

// Defined by the test program.
int ProgramAnswer(int x);

}  // namespace platform::modules::testing

#endif  // PLATFORM_MODULES_TESTING_PROBE_TABLE_H_
