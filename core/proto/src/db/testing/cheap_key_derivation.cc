// Linked into every test program that reaches the store: its databases open
// with one round of key derivation, so a test spends its time on what it is
// about. Tests about the key itself restore the engine's count
// (RealKeyDerivation in store_test_env.h).
#include "core/proto/src/db/db2.h"

namespace {

[[maybe_unused]] const bool cheap_keys = [] {
  core::stn::DB2::setKeyDerivationForTesting(1);
  return true;
}();

}  // namespace
