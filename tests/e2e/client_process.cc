/*
 * Launches a program with its stdin and stdout on two pipes and turns its output into a list of
 * lines that tests can wait on. A reader thread splits the output and appends to the list under a
 * mutex, waking waiters after each read, while commands go straight from the caller into the other
 * pipe. Since the list only grows, a caller takes the line count before sending a command and
 * searches from there, so older lines cannot match. Each way of ending the child finishes in Reap,
 * which also joins the reader.
 */
#include "tests/e2e/client_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace qtest::e2e {

ClientProcess::ClientProcess(const std::string& home, const std::string& builtin_key) {
  Launch({E2E_CLIENT_PATH, home, builtin_key});
}

ClientProcess::ClientProcess(std::vector<std::string> argv) { Launch(std::move(argv)); }

void ClientProcess::Launch(std::vector<std::string> args) {
  // A child that died must fail the write, not end the test process.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  // Built before the fork: the child of a threaded process may only call
  // what is safe in a signal handler until exec.
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which must stay alive and unchanged until the
  // exec.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child inherits the environment, sanitizer settings and their leak
  // check included.
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so the changed
    // parent id is checked too.
    if (getppid() != parent) _exit(127);
    // The duplicates lack the close-on-exec flag that pipe2 set, so they survive the exec.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // Nothing else of the test's: a server's listening socket held open by
    // a client would outlive the server and keep its port from coming back.
    if (close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 4096; ++fd) close(fd);
    }
    execve(argv[0], argv.data(), environ);
    // A failed exec reaches the parent as exit status 127 and end of output; _exit skips the exit
    // handlers copied from the test process.
    _exit(127);
  }
  // While the parent held out[1], the reader would never see end of file.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return;
  }
  pid_ = pid;
  to_child_ = in[1];
  from_child_ = out[0];
  reader_ = std::thread([this] { ReadLoop(); });
}

ClientProcess::~ClientProcess() { Reap(true); }

void ClientProcess::ReadLoop() {
  // Carries an unfinished line between reads: "ab\ncd" yields "ab" and keeps "cd" until its
  // newline comes.
  std::string partial;
  char buf[4096];
  for (;;) {
    ssize_t n = read(from_child_, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partial.append(buf, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
      lines_.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

bool ClientProcess::Send(const std::string& command) {
  if (to_child_ < 0) return false;
  std::string line = command + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(to_child_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> ClientProcess::WaitFor(
    const std::function<bool(const std::string&)>& match, size_t from, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock<std::mutex> lock(mutex_);
  // Kept across wakeups, so each line is tested once. The mutex is held during match, which
  // therefore must not call lines() or line_count().
  size_t next = from;
  for (;;) {
    for (; next < lines_.size(); ++next) {
      if (match(lines_[next])) return lines_[next];
    }
    if (closed_) return std::nullopt;
    // A line that arrived just as time ran out still gets tested before giving up.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next == lines_.size()) {
      return std::nullopt;
    }
  }
}

std::optional<std::string> ClientProcess::WaitForPrefix(const std::string& prefix, size_t from,
                                                        int timeout_ms) {
  return WaitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, from,
                 timeout_ms);
}

std::vector<std::string> ClientProcess::lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

size_t ClientProcess::line_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size();
}

void ClientProcess::Kill() { Reap(true); }

int ClientProcess::Stop(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
  return Reap(false);
}

bool ClientProcess::Quit() {
  if (pid_ <= 0) return false;
  Send("quit");
  close(to_child_);
  to_child_ = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // With pid_ cleared, this only closes the pipes and joins the reader.
      Reap(false);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Reap(true);
  return false;
}

int ClientProcess::Reap(bool kill_first) {
  int status = 0;
  if (pid_ > 0) {
    if (kill_first) kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  // The child's end is closed now, so the reader sees the end of its output.
  if (reader_.joinable()) reader_.join();
  if (from_child_ >= 0) close(from_child_);
  from_child_ = -1;
  return status;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t end = line.find(' ', start);
    // Without a further blank, the huge count is clamped to the rest of the line; two blanks in a
    // row give an empty field.
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

}  // namespace qtest::e2e
