/*
 * Numbers the sessions with one atomic counter from 0, so threads need no lock.
 */
#include "core/proto/src/business/session_generation.h"

#include <atomic>

namespace core::stn {
namespace {

std::atomic<int64_t> g_generation{0};

}  // namespace

int64_t CurrentSessionGeneration() { return g_generation.load(); }

// fetch_add returns the old value, so the first call returns 0 + 1 = 1.
int64_t NextSessionGeneration() { return g_generation.fetch_add(1) + 1; }

}  // namespace core::stn
