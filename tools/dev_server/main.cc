// quorvel-dev-server: the App API, the IM server and media storage on this
// machine, for running and testing the app. See --help and dev_server.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"
#include "tools/dev_server/dev_server_options.h"

namespace {

// The write end of the pipe that tells the console loop a stop signal came.
// The process may already run threads (libraries start some as they load),
// any of which can take the signal, so its handler only writes here.
int g_stop_pipe = -1;

void OnStopSignal(int) {
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(g_stop_pipe, &byte, 1);
  (void)ignored;
  errno = saved;
}

// The read end of the stop pipe, or -1.
int ListenForStopSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_stop_pipe = fds[1];
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  return fds[0];
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// One console command; false ends the server.
bool Command(devserver::DevServer& server, const std::string& line) {
  std::string verb = line.substr(0, line.find(' '));
  std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
  if (verb == "quit") return false;
  if (verb == "version" && !rest.empty()) {
    server.PublishVersion(rest);
    Say("version " + rest + " announced");
  } else if (verb == "discovery") {
    server.PublishDiscovery(rest);
    Say(rest.empty() ? "discovery page removed" : "discovery page is " + rest);
  } else if (verb == "save") {
    Say(server.Save() ? "state saved" : "state NOT saved");
  } else if (!verb.empty()) {
    Say("commands: version X, discovery [URL], save, quit");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<devserver::DevServerOptions> options =
      devserver::ParseDevServerOptions(std::vector<std::string>(argv + 1, argv + argc),
                                       std::getenv("QUORVEL_IM_BUILTIN_KEY"), error);
  if (!options) {
    std::fprintf(stderr, "%s%s", error.c_str(), error.back() == '\n' ? "" : "\n");
    return 2;
  }
  std::FILE* request_log = nullptr;
  if (options->request_log == "-") {
    request_log = stderr;
  } else if (!options->request_log.empty()) {
    request_log = std::fopen(options->request_log.c_str(), "a");
    if (request_log == nullptr) {
      std::fprintf(stderr, "cannot open the request log %s\n", options->request_log.c_str());
      return 2;
    }
  }

  int signal_fd = ListenForStopSignals();
  if (signal_fd < 0) {
    std::fprintf(stderr, "cannot listen for stop signals\n");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);

  int status = 0;
  {
    devserver::DevServer server(*options, &Say, request_log);
    if (!server.ok()) {
      std::fprintf(stderr, "%s\n", server.error().c_str());
      return 1;
    }
    Say(server.Banner());
    bool input = true;
    std::string pending;
    for (;;) {
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {input ? STDIN_FILENO : -1, POLLIN, 0}};
      int n = poll(fds, 2, 2000);
      if (n > 0 && (fds[0].revents & POLLIN)) break;
      if (n > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        char buf[4096];
        ssize_t got = read(STDIN_FILENO, buf, sizeof(buf));
        // Without a console the server goes on until a signal ends it.
        if (got <= 0) input = false;
        if (got > 0) pending.append(buf, static_cast<size_t>(got));
        bool go_on = true;
        for (size_t end; go_on && (end = pending.find('\n')) != std::string::npos;) {
          go_on = Command(server, pending.substr(0, end));
          pending.erase(0, end + 1);
        }
        if (!go_on) break;
      }
      if (!server.Save()) std::fprintf(stderr, "cannot write the state file\n");
    }
    if (!server.Save()) status = 1;
    Say("stopped");
  }
  if (request_log != nullptr && request_log != stderr) std::fclose(request_log);
  return status;
}
