// Entry point of the network diagnosis. Until the diagnosis core exists a
// request is only logged as refused.
#ifndef CORE_SDT_SDT_LOGIC_H_
#define CORE_SDT_SDT_LOGIC_H_

#include "core/sdt/sdt.h"

namespace core::sdt {

// Starts an active check of the given targets; |mode| is a bit set of checks,
// |timeout| the total budget in ms (0x7fffffff = unlimited). Returns at once.
void StartActiveCheck(const CheckTargetList& longlink_check_items,
                      const CheckTargetList& shortlink_check_items, int mode, int timeout);

}  // namespace core::sdt

#endif  // CORE_SDT_SDT_LOGIC_H_
