// Carrier and radio facts of the cellular modem, and the device's system
// version. Linux has no common source for them: a settable stand-in that
// answers "unknown" until told otherwise.
#ifndef PLATFORM_NETWORK_TELEPHONY_H_
#define PLATFORM_NETWORK_TELEPHONY_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform::network {

struct CarrierInfo {
  std::string mobile_country_code;  // empty when the carrier does not report it
  std::string mobile_network_code;
};

// Every radio technology name starts with this 23-character prefix.
inline constexpr char kRadioAccessTechnologyPrefix[] = "RadioAccessTechnology::";

// The subscriber's carrier; nullopt without a SIM or modem.
std::optional<CarrierInfo> SubscriberCellularProvider();
void SetSubscriberCellularProvider(std::optional<CarrierInfo> carrier);

// The current radio technology's full name (prefix included); nullopt when none.
std::optional<std::string> CurrentRadioAccessTechnology();
void SetCurrentRadioAccessTechnology(std::optional<std::string> name);
// kRadioAccessTechnologyPrefix + |short_name|, e.g. "LTE".
std::string RadioAccessTechnologyName(std::string_view short_name);

// The device's system version as a number (0 when unknown).
double DeviceSystemVersion();
void SetDeviceSystemVersion(double version);

// Back to "unknown" for everything above.
void ResetTelephony();

}  // namespace platform::network

#endif  // PLATFORM_NETWORK_TELEPHONY_H_
