/*
 * Keeps a process-wide table of network interfaces and their details, filled by the setter and
 * read through the two copy functions. Callers receive copies made under the lock, so later
 * changes do not reach them.
 */
#include "platform/network/captive_network.h"

#include <mutex>
#include <utility>

namespace platform::network {
namespace {

struct State {
  std::mutex mutex;
  // A vector rather than a map, so names are listed in the order they were first set.
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> interfaces;
};

State& GetState() {
  static State state;
  return state;
}

}  // namespace

std::vector<std::string> CopySupportedInterfaces() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::vector<std::string> names;
  for (const auto& entry : state.interfaces) names.push_back(entry.first);
  return names;
}

std::map<std::string, std::string> CopyCurrentNetworkInfo(const std::string& interface_name) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const auto& entry : state.interfaces) {
    if (entry.first == interface_name) return entry.second;
  }
  // An unknown interface looks the same as one whose details are empty.
  return {};
}

void SetCurrentNetworkInfo(const std::string& interface_name,
                           std::map<std::string, std::string> info) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (auto& entry : state.interfaces) {
    if (entry.first == interface_name) {
      // Replaces the details as a whole, without merging, and the interface keeps its place in the
      // list.
      entry.second = std::move(info);
      return;
    }
  }
  state.interfaces.emplace_back(interface_name, std::move(info));
}

void ResetCaptiveNetwork() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.interfaces.clear();
}

}  // namespace platform::network
