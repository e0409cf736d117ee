// The main queue of the loaders' tests: a run loop on a virtual clock that the
// test thread runs, installed as the process's main queue for the test (and
// kept after it, for the final calls of loads cancelled at its end).
#ifndef QUORVEL_APPSHELL_LOADERS_LOADERTESTLOOP_H_
#define QUORVEL_APPSHELL_LOADERS_LOADERTESTLOOP_H_

#include <functional>
#include <optional>
#include <string>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/uikit_driver/kept_main_loop.h"
#include "tests/support/wait_until.h"

class LoaderTestLoop {
 public:
  LoaderTestLoop()
      : kept_(qtest::KeptMainLoop::Make()),
        clock_(kept_.clock),
        loop_(kept_.loop),
        installed_(loop_) {}

  // Runs the main queue until |ready| holds (or a generous bound passes).
  bool RunUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      loop_.RunUntilIdle();
      return ready();
    });
  }
  // Moves the clock on and runs what became due.
  void Advance(platform::dispatch::Duration by) {
    clock_.Advance(by);
    loop_.RunUntilIdle();
  }
  void RunUntilIdle() { loop_.RunUntilIdle(); }

  platform::dispatch::RunLoop& loop() { return loop_; }

 private:
  // Kept past the test: see KeptMainLoop.
  qtest::KeptMainLoop& kept_;
  platform::dispatch::VirtualClock& clock_;
  platform::dispatch::RunLoop& loop_;
  platform::dispatch::ScopedMainQueue installed_;
};

// An answer of the test server that the client will not send a second request
// after: the server answers one request per connection.
inline qtest::HttpTestServer::Reply ClosingReply(
    int status, const std::string& body,
    const std::optional<std::string>& contentType = "application/octet-stream") {
  qtest::HttpTestServer::Reply reply;
  reply.raw = "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\n";
  if (contentType) reply.raw += "Content-Type: " + *contentType + "\r\n";
  reply.raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return reply;
}

#endif  // QUORVEL_APPSHELL_LOADERS_LOADERTESTLOOP_H_
