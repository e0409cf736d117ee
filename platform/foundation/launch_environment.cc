/*
 * Copies each getenv result at once, since a later setenv may invalidate it; an unset variable
 * never equals "1".
 */
#include "platform/foundation/launch_environment.h"

#include <stdlib.h>

namespace platform::foundation {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool IsEnvironmentSwitchOn(const std::string& name) { return EnvironmentValue(name) == "1"; }

}  // namespace platform::foundation
