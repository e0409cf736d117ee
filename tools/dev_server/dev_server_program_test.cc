// The dev server as people run it: a process of its own, stopped by a signal.
// Libraries may start threads before main, and any of them can be the one a
// signal reaches; the server must still save and say it stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A deadline for the child to answer, not a measure of its speed.
constexpr int kAnswerMs = 60000;

struct ServerProcess {
  pid_t pid = -1;
  int out = -1;  // the child's standard output

  bool Start(const fs::path& folder) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    const std::string key_file = (folder / "im.key").string();
    const std::string state_file = (folder / "state.json").string();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      // Without a console the server runs until a signal stops it.
      int no_input = open("/dev/null", O_RDONLY);
      if (no_input >= 0) dup2(no_input, STDIN_FILENO);
      execl(QUORVEL_DEV_SERVER_PATH, QUORVEL_DEV_SERVER_PATH, "--key-file", key_file.c_str(),
            "--state", state_file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    out = pipe_fds[0];
    return true;
  }

  // Reads until |wanted| shows up in |seen| or the output ends.
  bool ReadUntil(const std::string& wanted, std::string& seen) {
    while (seen.find(wanted) == std::string::npos) {
      pollfd fd{out, POLLIN, 0};
      if (poll(&fd, 1, kAnswerMs) <= 0) return false;
      char buf[4096];
      ssize_t got = read(out, buf, sizeof(buf));
      if (got <= 0) return false;
      seen.append(buf, static_cast<size_t>(got));
    }
    return true;
  }

  ~ServerProcess() {
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(DevServerProgramTest, AStopSignalSavesTheStateAndEndsTheServerWell) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const fs::path folder =
        fs::temp_directory_path() / ("quorvel-dev-server-program-" + std::to_string(getpid()) +
                                     "-" + std::to_string(signal_number));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "im.key") << "0123456789abcdef";

    ServerProcess server;
    ASSERT_TRUE(server.Start(folder));
    std::string output;
    // The banner names the IM link once every listener is up.
    ASSERT_TRUE(server.ReadUntil("IM link", output)) << output;
    ASSERT_EQ(kill(server.pid, signal_number), 0);
    EXPECT_TRUE(server.ReadUntil("stopped", output)) << output;
    int status = 0;
    ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
    server.pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(folder / "state.json"));
    fs::remove_all(folder);
  }
}

}  // namespace
