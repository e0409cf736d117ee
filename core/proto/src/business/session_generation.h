// The session generation: a process-wide counter that a login and a logout
// move on. Every task records the value current at its start; one that ends
// under a later generation belongs to a session that is gone.
#ifndef CORE_PROTO_SRC_BUSINESS_SESSION_GENERATION_H_
#define CORE_PROTO_SRC_BUSINESS_SESSION_GENERATION_H_

#include <cstdint>

namespace core::stn {

int64_t CurrentSessionGeneration();
// Moves to the next generation and returns it.
int64_t NextSessionGeneration();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_SESSION_GENERATION_H_
