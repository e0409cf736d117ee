// Facts about the device that the app reports to its servers. Each call reads
// them afresh (the environment too, so tests can set the app root and the
// locale).
#ifndef PLATFORM_FOUNDATION_DEVICE_FACTS_H_
#define PLATFORM_FOUNDATION_DEVICE_FACTS_H_

#include <string>
#include <vector>

namespace platform::foundation {

// A random UUID made once for this installation and kept in the app root
// ("<root>/Library/Preferences/identifier-for-vendor"), so it stays the same
// across runs until the app's data is removed. Empty only if it can be neither
// read nor stored.
std::string IdentifierForVendor();

// The operating system's name and version ("Debian GNU/Linux", "12").
std::string SystemName();
std::string SystemVersion();
// The name the user gave the device (the host name).
std::string DeviceName();
// The kind of device ("PC", or the maker's product name when the firmware
// tells it).
std::string DeviceModel();
// The hardware identifier (the machine field of uname: "x86_64").
std::string MachineName();
// The user's languages in order of preference, as language tags ("zh-CN",
// "en"); never empty.
std::vector<std::string> PreferredLanguages();

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_DEVICE_FACTS_H_
