/*
 * Finds shared modules in the search folders, opens them and remembers the outcome. LoadModule
 * looks in its map first and calls Open only for a new combination of name, entry and version;
 * Open tries the folders in order until one yields a table of the right version. One lock covers
 * both the map and the opening.
 */
#include "platform/modules/loadable_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "core/log/qlogger.h"

namespace platform::modules {
namespace {

constexpr char kTag[] = "platform.modules";

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  // readlink writes no terminating zero, so the length it returned bounds the string.
  const std::string program(path, size_t(length));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

const ModuleTable* Open(const std::string& name, const char* entry, int version) {
  std::string failures;
  for (const std::string& folder : ModuleSearchPath()) {
    const std::string file = folder + "/" + name + ".so";
    // A folder without the file is passed over silently; if no folder adds a failure, the warning
    // says "not found".
    if (access(file.c_str(), F_OK) != 0) continue;
    // Bound at once, so that a module the program cannot serve fails here
    // rather than at its first call; local, so that its own symbols stay its.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      failures += std::string("; ") + (error != nullptr ? error : file);
      continue;
    }
    auto* make = reinterpret_cast<const void* (*)()>(dlsym(handle, entry));
    // Only the leading version is read here, since the rest of the table has a known layout only
    // once the version matches.
    const auto* table = make != nullptr ? static_cast<const ModuleTable*>(make()) : nullptr;
    if (table == nullptr) {
      failures += "; " + file + " has no " + entry;
    } else if (table->version != version) {
      failures += "; " + file + " is version " + std::to_string(table->version) +
                  ", this program needs " + std::to_string(version);
    } else {
      qinfo(kTag) << "Module " << name << " loaded from " << file;
      return table;  // kept open for good: its code may be running anywhere
    }
    // Closed only after the message is built, because the rejected table lies in the module's own
    // memory.
    dlclose(handle);
  }
  qwarn(kTag) << "Module " << name << " not loaded, its services are unavailable"
              << (failures.empty() ? std::string(": not found") : failures);
  return nullptr;
}

}  // namespace

std::vector<std::string> ModuleSearchPath() {
  std::vector<std::string> folders;
  // Once set, the variable replaces the default folders; set but empty, it leaves no folder to
  // search.
  if (const char* path = std::getenv("QUORVEL_MODULE_PATH")) {
    const std::string list = path;
    for (size_t start = 0; start <= list.size();) {
      // Empty pieces are dropped: ":/a:" gives "/a" alone. A missing last colon counts as one at
      // the end of the list.
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) folders.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
    return folders;
  }
  if (const std::string program = ProgramFolder(); !program.empty())
    folders.push_back(program + "/../lib/quorvel");
  folders.push_back(QUORVEL_BUILD_MODULE_DIR);
  return folders;
}

const ModuleTable* LoadModule(const std::string& name, const char* entry, int version) {
  // Recursive: a module's static constructors may ask for another module.
  static std::recursive_mutex lock;
  using Key = std::tuple<std::string, std::string, int>;
  // Never deleted, so modules can still be looked up while static objects are destroyed at exit.
  static auto* loaded = new std::map<Key, const ModuleTable*>();
  std::lock_guard<std::recursive_mutex> hold(lock);
  Key key{name, entry, version};
  auto found = loaded->find(key);
  // A null result is stored as well, so a failed load is neither tried nor logged again.
  if (found == loaded->end()) found = loaded->emplace(key, Open(name, entry, version)).first;
  return found->second;
}

}  // namespace platform::modules
