/*
 * Works out a root path from the environment, appends a fixed subfolder where one is asked for,
 * and makes the result on disk before returning it. Nothing is cached, so a call always reads the
 * environment and goes to the file system again.
 */
#include "platform/foundation/app_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform::foundation {
namespace {

// Makes an unset variable look like an empty one, as getenv's null must not reach the string
// constructor.
std::string EnvOrEmpty(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string UserHome() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  // Without $HOME (a service's environment) the password database still knows.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  // The last resort is still an absolute path; the root then lies under /tmp/.local/share.
  return "/tmp";
}

// A lone "/" is kept, while "/data//" becomes "/data".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string RootPath() {
  std::string root = EnvOrEmpty("QUORVEL_HOME");
  if (!root.empty()) return WithoutTrailingSlash(root);
  // XDG says a relative value is to be ignored.
  std::string data = EnvOrEmpty("XDG_DATA_HOME");
  if (!data.empty() && data.front() == '/') return WithoutTrailingSlash(data) + "/quorvel";
  return WithoutTrailingSlash(UserHome()) + "/.local/share/quorvel";
}

std::string Made(const std::string& path) {
  std::error_code ignored;
  // The overload with an error_code reports failure through it instead of throwing, and a folder
  // that already exists is no error.
  std::filesystem::create_directories(path, ignored);
  return path;
}

}  // namespace

std::string AppRootDirectory() { return Made(RootPath()); }

std::string HomeDirectory() { return AppRootDirectory(); }

std::string DocumentsDirectory() { return Made(RootPath() + "/Documents"); }

std::string ApplicationSupportDirectory() {
  return Made(RootPath() + "/Library/Application Support");
}

std::string CachesDirectory() { return Made(RootPath() + "/Library/Caches"); }

std::string TemporaryDirectory() { return Made(RootPath() + "/tmp"); }

}  // namespace platform::foundation
