// The store has no lock: the main queue's serial order is its only guard. Its
// entry points check, in debug builds, that they are reached there, so that
// work finishing on another thread (an upload's progress, an IM answer) is
// caught when it forgets to hop to the main queue.
#ifndef QUORVEL_SESSIONSTORE_QUORVELMAINQUEUECHECK_H_
#define QUORVEL_SESSIONSTORE_QUORVELMAINQUEUECHECK_H_

#include <cassert>

#include "platform/dispatch/global_queues.h"

inline void QuorvelAssertOnMainQueue() { assert(platform::dispatch::IsMainThread()); }

#endif  // QUORVEL_SESSIONSTORE_QUORVELMAINQUEUECHECK_H_
