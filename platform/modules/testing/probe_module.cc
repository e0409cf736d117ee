// A module for the loader's tests: its table answers with a number that it
// asks the program for, so it loads only where the program serves it.
#include "platform/modules/loadable_module.h"
#include "platform/modules/testing/probe_table.h"

namespace {

const platform::modules::testing::ProbeTable kTable{
    {platform::modules::testing::ProbeTable::kVersion},
    [](int x) { return platform::modules::testing::ProgramAnswer(x) + 1; }};

}  // namespace

QUORVEL_MODULE_ENTRY(QuorvelProbeModule) { return &kTable; }
// The same table under a second name, for a second first load.
QUORVEL_MODULE_ENTRY(QuorvelProbeModuleAgain) { return &kTable; }
