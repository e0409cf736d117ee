// quorvel-dev-server: the App API, the IM server and media storage on this
// machine, for running and testing the app. See --help and dev_server.h.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"
#include "tools/dev_server/dev_server_options.h"

namespace {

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

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // Blocked before any thread starts, so every thread leaves them to signalfd.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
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
