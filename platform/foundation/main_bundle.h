// The application bundle as the app layer reads it: its information
// dictionary ("CFBundleIdentifier", "CFBundleShortVersionString" ...) and
// the resource files shipped with the program. A Linux program has no
// bundle: the program sets the dictionary at start (the identifier defaults
// to "velmora.next"), and resources are looked up in one folder, by default
// the folder of the running executable.
#ifndef PLATFORM_FOUNDATION_MAIN_BUNDLE_H_
#define PLATFORM_FOUNDATION_MAIN_BUNDLE_H_

#include <map>
#include <optional>
#include <string>

namespace platform::foundation {

inline constexpr char kBundleIdentifierKey[] = "CFBundleIdentifier";
inline constexpr char kBundleShortVersionKey[] = "CFBundleShortVersionString";

// Absent when the dictionary has no such key.
std::optional<std::string> MainBundleInfoValue(const std::string& key);
// Replaces the whole dictionary; safe from any thread.
void SetMainBundleInfoDictionary(std::map<std::string, std::string> info);

// The resource "<name>.<type>" as a path, absent when no such file exists.
std::optional<std::string> MainBundleResourcePath(const std::string& name, const std::string& type);
// Where resources are looked up; empty restores the executable's folder.
void SetMainBundleResourceFolder(const std::string& folder);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_MAIN_BUNDLE_H_
