// What a test that ran the real core over a session leaves installed in the
// core's process-wide state, taken back so that the next test starts clean:
// the teardown signal fired, the callback, route hooks, read-time sync and
// long-link address cleared.
#ifndef TESTS_SUPPORT_CORE_HOOKS_H_
#define TESTS_SUPPORT_CORE_HOOKS_H_

#include "core/baseevent/baseevent.h"
#include "core/proto/src/db/message_db.h"
#include "core/stn/stn_logic.h"

namespace qtest {

inline void ForgetCoreHooks() {
  core::baseevent::GetSignalOnDestroy()();
  core::stn::SetCallback(nullptr);
  core::baseevent::SetRouteHooks({});
  core::stn::MessageDB::Instance()->setReadTimeSync(nullptr);
  core::stn::SetLongLinkAddress("", {}, "");
}

}  // namespace qtest

#endif  // TESTS_SUPPORT_CORE_HOOKS_H_
