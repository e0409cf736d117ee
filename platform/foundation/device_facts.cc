/*
 * Collects device facts from system files, uname, the host name and the locale variables, falling
 * back to a fixed or more general answer when a source is silent. Most functions only read and
 * keep nothing between calls. IdentifierForVendor is the exception: it may create a file, so it
 * runs under a mutex.
 */
#include "platform/foundation/device_facts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/foundation/app_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/uuid.h"

namespace platform::foundation {
namespace {

// Once a first non-blank character is found, a last one must exist too, so only the first search
// needs a test for npos.
std::string Trimmed(std::string text) {
  const char* blanks = " \t\r\n";
  size_t start = text.find_first_not_of(blanks);
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(blanks);
  return text.substr(start, end - start + 1);
}

// A missing, unreadable or empty file gives "" alike, so callers need one test to choose their
// fallback.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One value of the os-release file, without its quotes.
std::string OsReleaseValue(const std::string& key) {
  std::string text = ReadSmallFile("/etc/os-release");
  if (text.empty()) text = ReadSmallFile("/usr/lib/os-release");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The match must start the line and include the "=", so "NAME" does not pick up
    // PRETTY_NAME="..." and "VERSION" would not pick up VERSION_ID=12.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = Trimmed(line.substr(key.size() + 1));
    // A lone quote is both the front and the back of its value, so the length test keeps it from
    // passing as a pair. "12" in quotes becomes 12.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return "";
}

utsname Uname() {
  utsname names{};
  // After a failure every field is an empty string, never half-filled.
  if (uname(&names) != 0) names = utsname{};
  return names;
}

// "zh_CN.UTF-8@x" -> "zh-CN"; "" for the C locale.
std::string LanguageTag(std::string locale) {
  // Cutting the encoding first lets "C.UTF-8" be recognised as the C locale below. Without "." or
  // "@" the whole text stays.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

// Keeps two threads of this process from each making an identifier on the first run and returning
// different ones.
std::mutex vendor_mutex;

}  // namespace

std::string IdentifierForVendor() {
  std::lock_guard<std::mutex> lock(vendor_mutex);
  const std::string folder = AppRootDirectory() + "/Library/Preferences";
  const std::string path = folder + "/identifier-for-vendor";
  // The file is written with a line end, which must be off before the identifier is checked and
  // returned.
  std::string kept = Trimmed(ReadSmallFile(path));
  if (IsUuidString(kept)) return kept;
  // Missing or damaged: a new installation as far as the servers can tell.
  std::error_code ignored;
  // An error needs no handling here: without the folder the write below fails and reports it.
  std::filesystem::create_directories(folder, ignored);
  std::string fresh = NewUuidString();
  // An identifier that could not be stored is not handed out, since the next call would make
  // another.
  if (!WriteFileAtomically(path, fresh + "\n")) return "";
  return fresh;
}

std::string SystemName() {
  std::string name = OsReleaseValue("NAME");
  return name.empty() ? std::string(Uname().sysname) : name;
}

std::string SystemVersion() {
  std::string version = OsReleaseValue("VERSION_ID");
  return version.empty() ? std::string(Uname().release) : version;
}

std::string DeviceName() {
  char host[256] = {};
  // The buffer starts as zeros and its last byte is held back, so the name is terminated even if
  // it was cut short.
  if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0') return "localhost";
  return host;
}

std::string DeviceModel() {
  std::string product = Trimmed(ReadSmallFile("/sys/class/dmi/id/product_name"));
  return product.empty() ? "PC" : product;
}

std::string MachineName() { return Uname().machine; }

std::vector<std::string> PreferredLanguages() {
  std::vector<std::string> locales;
  // LANGUAGE is a colon-separated list of its own and goes first; the single-locale variables add
  // to it.
  if (const char* list = getenv("LANGUAGE")) {
    std::istringstream parts(list);
    std::string part;
    while (std::getline(parts, part, ':')) locales.push_back(part);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = getenv(name)) locales.push_back(value);
  }
  std::vector<std::string> languages;
  for (const std::string& locale : locales) {
    std::string tag = LanguageTag(locale);
    // Duplicates are compared as finished tags, so "fr_FR.UTF-8@euro" and "fr_FR.UTF-8" leave one
    // "fr-FR" at the earlier place.
    if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end()) {
      languages.push_back(tag);
    }
  }
  if (languages.empty()) languages.push_back("en");
  return languages;
}

}  // namespace platform::foundation
