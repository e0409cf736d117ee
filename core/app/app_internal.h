// Shared between the getters of core::app; not for use outside it.
#ifndef CORE_APP_APP_INTERNAL_H_
#define CORE_APP_APP_INTERNAL_H_

#include <cstdint>

#include "core/app/app.h"

namespace core::app::internal {

// The registered callback; without one, reports "sg_callback != NULL" and
// answers null.
Callback* RegisteredCallback();

// Empties the device cache, so each test starts afresh.
void ResetDeviceCacheForTesting();

// The clock of the proxy generation rule; null restores GetTickCountMs.
void SetProxyClockForTesting(uint64_t (*now_ms)());
// Returns once a running proxy query has finished.
void JoinProxyQueryForTesting();

}  // namespace core::app::internal

#endif  // CORE_APP_APP_INTERNAL_H_
