#include "tests/support/running_threads.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qtest {
namespace {

// The kernel's flag for a task inside its exit (see proc(5), "flags").
constexpr unsigned long kTaskExiting = 0x4;

// False for a thread inside its exit, and for one already gone.
bool StillRunning(const std::filesystem::path& task) {
  std::ifstream file(task / "stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces or parentheses itself.
  size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string state, skipped;
  unsigned long flags = 0;
  fields >> state;
  for (int i = 0; i < 5; ++i) fields >> skipped;  // ppid pgrp session tty_nr tpgid
  if (!(fields >> flags)) return false;
  return (flags & kTaskExiting) == 0 && state != "Z" && state != "X";
}

}  // namespace

size_t RunningThreads(const std::function<bool(const std::string&)>& name_matches) {
  size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (!std::getline(comm, name)) continue;  // gone meanwhile
    if (name_matches && !name_matches(name)) continue;
    count += StillRunning(entry.path());
  }
  return count;
}

}  // namespace qtest
