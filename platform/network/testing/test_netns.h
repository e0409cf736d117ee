// Test helper: runs a body on a thread of its own inside a fresh network
// namespace, so tests can shape routes and links without touching the
// machine's network. Header-only; for tests.
#ifndef PLATFORM_NETWORK_TESTING_TEST_NETNS_H_
#define PLATFORM_NETWORK_TESTING_TEST_NETNS_H_

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::network::testing {

// Runs |body| in a new, empty namespace (only a loopback, down). Returns
// false without running it when namespaces cannot be made here.
inline bool RunInNewNetns(const std::function<void()>& body) {
  bool made = false;
  std::thread runner([&] {
    if (unshare(CLONE_NEWNET) != 0) return;
    made = true;
    body();
  });
  runner.join();
  return made;
}

// Runs "ip ARGS" in the calling thread's namespace; true when it exits 0.
inline bool RunIp(const std::string& args) {
  std::vector<std::string> words = {"ip"};
  std::istringstream in(args);
  for (std::string word; in >> word;) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A veth pair v0/v1, both up; v0 gets the addresses and default routes asked for.
inline bool MakeLink(const char* v4_cidr, const char* v4_gateway, const char* v6_cidr,
                     const char* v6_gateway) {
  if (!RunIp("link set lo up") || !RunIp("link add v0 type veth peer name v1") ||
      !RunIp("link set v0 up") || !RunIp("link set v1 up")) {
    return false;
  }
  if (v4_cidr != nullptr && !RunIp(std::string("addr add ") + v4_cidr + " dev v0")) return false;
  if (v4_gateway != nullptr && !RunIp(std::string("route add default via ") + v4_gateway)) {
    return false;
  }
  if (v6_cidr != nullptr && !RunIp(std::string("-6 addr add ") + v6_cidr + " dev v0 nodad")) {
    return false;
  }
  if (v6_gateway != nullptr &&
      !RunIp(std::string("-6 route add default via ") + v6_gateway + " dev v0")) {
    return false;
  }
  return true;
}

}  // namespace platform::network::testing

#endif  // PLATFORM_NETWORK_TESTING_TEST_NETNS_H_
