// The built app started as a person starts it, headless: the dev server on
// loopback, then `quorvel` on Qt's offscreen platform pointed at it, with a
// fresh app folder. It must reach its first screen and end cleanly on
// SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

// Only a broken run waits this long for a line.
constexpr int kWaitMs = 120000;

// A program run as a child, its standard output and error read as lines.
class ChildProcess {
 public:
  ChildProcess(const std::string& path, const std::vector<std::string>& args,
               const std::vector<std::string>& environment) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    // Made before the fork: the child may only call what is safe until exec.
    std::vector<std::string> argvText = {path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = environment;
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
      close(out[0]);
      return;
    }
    pid_ = pid;
    from_child_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (from_child_ >= 0) close(from_child_);
  }

  // The first line holding |text|; none when the child ends first or the
  // wait runs out.
  std::optional<std::string> waitForLine(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        output += line + "\n";
        if (line.find(text) != std::string::npos) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || from_child_ < 0) return std::nullopt;
      pollfd fd{from_child_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(from_child_, buf, sizeof(buf));
      if (n <= 0) return std::nullopt;
      partial_.append(buf, static_cast<size_t>(n));
    }
  }

  // SIGTERM, then the exit status; none when it had to be killed.
  std::optional<int> terminate() {
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, SIGTERM);
    // Drain its output so that it never blocks on a full pipe.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return std::nullopt;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      pollfd fd{from_child_, POLLIN, 0};
      if (poll(&fd, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = read(from_child_, buf, sizeof(buf));
        if (n > 0) output.append(buf, static_cast<size_t>(n));
      }
    }
  }

  bool running() const { return pid_ > 0; }
  std::string output;

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
  std::string partial_;
};

// This process's environment without what would reach outside the test: a
// display, the user's session bus (keychain, notifications) and app folders.
std::vector<std::string> IsolatedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS" ||
        name == "XDG_DATA_HOME" || name.rfind("QUORVEL_", 0) == 0 || name == "QT_QPA_PLATFORM") {
      continue;
    }
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

TEST(AppSmokeTest, StartsOnTheLoginScreenAgainstTheDevServerAndQuitsCleanly) {
  qtest::TempDir root("quorvel-smoke");
  const std::string key = "smoke-test-key16";
  ChildProcess server(QUORVEL_DEV_SERVER_PATH, {"--logs", root.path() + "/uploads"},
                      IsolatedEnvironment({"QUORVEL_IM_BUILTIN_KEY=" + key}));
  ASSERT_TRUE(server.running());
  std::optional<std::string> banner = server.waitForLine("App API   http://");
  ASSERT_TRUE(banner) << server.output;
  const size_t start = banner->find("http://");
  const std::string url = banner->substr(start, banner->find("/app-api/") - start);
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;

  ChildProcess app(QUORVEL_APP_PATH, {},
                   IsolatedEnvironment({"QT_QPA_PLATFORM=offscreen", "QUORVEL_HOME=" + root.path(),
                                        "QUORVEL_API_BASE_URL=" + url,
                                        "QUORVEL_IM_BUILTIN_KEY=" + key, "QUORVEL_LOG_CONSOLE=1"}));
  ASSERT_TRUE(app.running());
  EXPECT_TRUE(app.waitForLine("Application did finish launching")) << app.output;
  EXPECT_TRUE(app.waitForLine("Showing login screen")) << app.output;
  EXPECT_TRUE(app.waitForLine("Application did become active")) << app.output;
  EXPECT_EQ(app.terminate(), 0) << app.output;
  EXPECT_EQ(server.terminate(), 0) << server.output;
}

}  // namespace
