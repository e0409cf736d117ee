/*
 * Keeps one information dictionary and one resource folder for the process, both behind a single
 * mutex. Values are handed out as copies, so replacing the dictionary does not disturb a caller
 * that holds one. A resource lookup copies the folder under the lock and touches the file system
 * only after releasing it.
 */
#include "platform/foundation/main_bundle.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform::foundation {
namespace {

struct MainBundleState {
  std::mutex mutex;
  std::map<std::string, std::string> info{{kBundleIdentifierKey, "velmora.next"}};
  std::string resource_folder;
};

// Never destroyed, so calls made while the process exits still find the mutex.
MainBundleState& TheBundle() {
  static auto* bundle = new MainBundleState();
  return *bundle;
}

std::string ExecutableFolder() {
  // With an error code, a link that cannot be read gives an empty folder instead of an exception.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

std::optional<std::string> MainBundleInfoValue(const std::string& key) {
  MainBundleState& bundle = TheBundle();
  std::lock_guard<std::mutex> lock(bundle.mutex);
  auto it = bundle.info.find(key);
  if (it == bundle.info.end()) return std::nullopt;
  return it->second;
}

void SetMainBundleInfoDictionary(std::map<std::string, std::string> info) {
  MainBundleState& bundle = TheBundle();
  std::lock_guard<std::mutex> lock(bundle.mutex);
  // The default identifier goes too, unless |info| brings its own.
  bundle.info = std::move(info);
}

std::optional<std::string> MainBundleResourcePath(const std::string& name,
                                                  const std::string& type) {
  std::string folder;
  {
    MainBundleState& bundle = TheBundle();
    std::lock_guard<std::mutex> lock(bundle.mutex);
    folder = bundle.resource_folder;
  }
  if (folder.empty()) folder = ExecutableFolder();
  if (folder.empty() || name.empty()) return std::nullopt;
  // "logo" with type "png" gives "logo.png"; an empty type adds no dot.
  std::filesystem::path path =
      std::filesystem::path(folder) / (type.empty() ? name : name + "." + type);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path.string();
}

void SetMainBundleResourceFolder(const std::string& folder) {
  MainBundleState& bundle = TheBundle();
  std::lock_guard<std::mutex> lock(bundle.mutex);
  bundle.resource_folder = folder;
}

}  // namespace platform::foundation
