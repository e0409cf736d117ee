#include "core/sdt/sdt_logic.h"

#include "core/log/qlogger.h"

namespace core::sdt {

void StartActiveCheck(const CheckTargetList& /*longlink_check_items*/,
                      const CheckTargetList& /*shortlink_check_items*/, int /*mode*/,
                      int /*timeout*/) {
  // No diagnosis core is ever created in this build.
  qwarn("core::sdt") << "sdt uncreate";
}

}  // namespace core::sdt
