// The end-to-end client as a child process: started on a folder, driven by
// command lines on its stdin, watched through the event lines of its stdout.
// The child dies with the test process, and a ClientProcess that goes out of
// scope kills and reaps it, so a failing test leaves nothing running.
#ifndef TESTS_E2E_CLIENT_PROCESS_H_
#define TESTS_E2E_CLIENT_PROCESS_H_

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qtest::e2e {

class ClientProcess {
 public:
  // Only a broken run waits this long for an event.
  static constexpr int kWaitMs = 30000;

  ClientProcess(const std::string& home, const std::string& builtin_key);
  // Any program, started with |argv| (argv[0] its path).
  explicit ClientProcess(std::vector<std::string> argv);
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  bool running() const { return pid_ > 0; }
  // False when the child is gone or the pipe refused the line.
  bool Send(const std::string& command);
  // The first event line from |from| on that |match| accepts; nullopt after
  // |timeout_ms| or once the child closed its output.
  std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& match,
                                     size_t from = 0, int timeout_ms = kWaitMs);
  std::optional<std::string> WaitForPrefix(const std::string& prefix, size_t from = 0,
                                           int timeout_ms = kWaitMs);
  // Every event line so far.
  std::vector<std::string> lines();
  size_t line_count();

  // SIGKILL, then reaped.
  void Kill();
  // |signal_number|, then reaped once the child ended; its wait status.
  int Stop(int signal_number);
  // "quit", then reaped; killed when it does not end within the bound.
  // True when it ended on its own with status 0.
  bool Quit();

 private:
  void Launch(std::vector<std::string> argv);
  void ReadLoop();
  int Reap(bool kill_first);

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool closed_ = false;
};

// The fields of an event line, split at single blanks.
std::vector<std::string> Fields(const std::string& line);

}  // namespace qtest::e2e

#endif  // TESTS_E2E_CLIENT_PROCESS_H_
