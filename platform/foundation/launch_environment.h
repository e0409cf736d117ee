// The process's launch environment, read afresh on every call.
#ifndef PLATFORM_FOUNDATION_LAUNCH_ENVIRONMENT_H_
#define PLATFORM_FOUNDATION_LAUNCH_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace platform::foundation {

// None when the variable is not set; an empty text when it is set empty.
std::optional<std::string> EnvironmentValue(const std::string& name);
// A switch of the launch environment is on only when its value is exactly "1".
bool IsEnvironmentSwitchOn(const std::string& name);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_LAUNCH_ENVIRONMENT_H_
