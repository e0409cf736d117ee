// A module for the loader's tests: its table answers with a number that it
// asks the program for, so it loads only where the program serves it.
#include "platform/modules/loadable_module.h"
#include "platform/modules/testing/probe_table.h"

QUORVEL_MODULE_ENTRY(QuorvelProbeModule) {
  static const platform::modules::testing::ProbeTable table{
      {platform::modules::testing::ProbeTable::kVersion},
      [](int x) { return platform::modules::testing::ProgramAnswer(x) + 1; }};
  return &table;
}
