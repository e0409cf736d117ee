// Round trips per second of small long-link tasks over loopback, with 1 and
// with 32 tasks in flight: the transport (tasks started through its entry
// table, answered by the loopback long-link test server, encoded, decoded and
// ended through the callback of the fake protocol) beside a bare TCP ping-pong
// of the same frame sizes over one loopback connection (the limit). Each
// iteration runs kRoundTrips round trips and waits for the last. After the runs
// a "== figures" block gives each ratio transport / bare TCP of the same run.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/batch_counter.h"
#include "bench/rate_reporter.h"
#include "core/baseevent/baseevent.h"
#include "core/comm/socket/testing/socket_io.h"
#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "core/stn/stn.h"
#include "core/stn/stn_logic.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/longlink_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kIoTimeoutMs = 20000;  // only a broken run waits this long

// The frames of one long-link task as the fake protocol writes them: a publish
// of body "fake/topic/<id>" with extension "request <id>", answered by an
// acknowledgement carrying "ack:" and the topic.
size_t RequestSize() {
  return qtest::mqtt::MakePublish("fake/topic/1000", "request 1000", 1000).size();
}
size_t ReplySize() { return qtest::mqtt::MakeServerPubAck(1000, 0, "ack:fake/topic/1000").size(); }

void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

std::string Repeat(const std::string& frame, size_t count) {
  std::string bytes;
  bytes.reserve(frame.size() * count);
  for (size_t i = 0; i < count; ++i) bytes += frame;
  return bytes;
}

// Reads what |fd| has; the count of whole frames of |frame_size| completed by
// it, or -1 when the peer closed, failed or went silent.
int ReadFrames(int fd, size_t frame_size, size_t& partial) {
  if (!testing_support::WaitFor(fd, POLLIN, kIoTimeoutMs)) return -1;
  char buf[65536];
  ssize_t n = recv(fd, buf, sizeof(buf), 0);
  if (n <= 0) return -1;
  partial += static_cast<size_t>(n);
  int whole = static_cast<int>(partial / frame_size);
  partial %= frame_size;
  return whole;
}

// Answers every |request_size| bytes with |reply_size| bytes until the client
// closes; what one read completes is answered with one write.
class PingPongServer {
 public:
  PingPongServer(size_t request_size, size_t reply_size)
      : request_size_(request_size), reply_(reply_size, 'r') {
    listener_ = testing_support::ListenLoopback(&port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~PingPongServer() {
    thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run() {
    if (!testing_support::WaitFor(listener_, POLLIN, kIoTimeoutMs)) return;
    int conn = accept(listener_, nullptr, nullptr);
    if (conn < 0) return;
    NoDelay(conn);
    size_t partial = 0;
    for (;;) {
      int whole = ReadFrames(conn, request_size_, partial);
      if (whole < 0) break;
      if (whole > 0 && !testing_support::WriteAll(conn, Repeat(reply_, static_cast<size_t>(whole)),
                                                  kIoTimeoutMs)) {
        break;
      }
    }
    close(conn);
  }

  size_t request_size_;
  std::string reply_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// The limit: one client thread keeps |in flight| requests outstanding on one
// connection and sends as many new ones as replies arrived.
void BM_BareTcpPingPong(benchmark::State& state) {
  const int in_flight = static_cast<int>(state.range(0));
  const std::string request(RequestSize(), 'q');
  const size_t reply_size = ReplySize();
  PingPongServer server(request.size(), reply_size);
  int fd = testing_support::ConnectLoopback(server.port());
  if (fd < 0) {
    state.SkipWithError("connect to the loopback server failed");
    return;
  }
  NoDelay(fd);
  for (auto _ : state) {
    int sent = std::min(in_flight, kRoundTrips);
    testing_support::WriteAll(fd, Repeat(request, static_cast<size_t>(sent)), kIoTimeoutMs);
    size_t partial = 0;
    for (int done = 0; done < kRoundTrips;) {
      int whole = ReadFrames(fd, reply_size, partial);
      if (whole < 0) {
        state.SkipWithError("the loopback server stopped answering");
        break;
      }
      done += whole;
      int more = std::min(whole, kRoundTrips - sent);
      if (more > 0) {
        testing_support::WriteAll(fd, Repeat(request, static_cast<size_t>(more)), kIoTimeoutMs);
        sent += more;
      }
    }
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRoundTrips, benchmark::Counter::kIsRate);
  state.counters["request_bytes"] = static_cast<double>(request.size());
  state.counters["reply_bytes"] = static_cast<double>(reply_size);
  close(fd);
}

using quorvel_bench::BatchCounter;

core::stn::Task LongLinkTask() {
  core::stn::Task task;
  task.cmdid = qtest::kCmdPublish;
  task.cgi = "/im";
  task.channel_select = core::stn::kChannelLong;
  task.limit_flow = false;
  task.limit_frequency = false;
  return task;
}

// The protocol's side of the entry table: each ended task counts and starts
// the next one through the table, on the transport's thread.
class BenchProtocol : public qtest::FakeProtocol {
 public:
  explicit BenchProtocol(BatchCounter& batch) : batch_(batch) {}
  int OnTaskEnd(uint32_t taskid, void* user_context, int error_type, int error_code) override {
    int ret = FakeProtocol::OnTaskEnd(taskid, user_context, error_type, error_code);
    if (batch_.EndThenTakeStart(error_type == core::stn::kEctOK)) {
      core::stn::StartTask(LongLinkTask());
    }
    return ret;
  }
  static void StartOne(BatchCounter& batch) {
    if (batch.TakeStart()) core::stn::StartTask(LongLinkTask());
  }

 private:
  BatchCounter& batch_;
};

// The whole transport as the bridge and the protocol see it: made through the
// create event, tasks started through the entry table, the long link pointed
// at the loopback long-link test server.
class TableLongLink {
 public:
  explicit TableLongLink(BatchCounter& batch)
      : app_(folder_.path()), protocol_(batch), batch_(batch) {
    app_.Install();
    protocol_.Install();
    core::stn::SetLongLinkAddress("127.0.0.1", {server_.port()}, "127.0.0.1");
    core::baseevent::GetSignalOnCreate()();
  }
  ~TableLongLink() {
    core::baseevent::GetSignalOnDestroy()();
    protocol_.Uninstall();
    core::stn::SetLongLinkAddress("", {}, "");
  }

  // Connected and identified, or false after a generous bound.
  bool Connect() {
    core::stn::MakeSureLongLinkConnected();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (core::stn::IsLongLinkConnected() && protocol_.identify_responses() >= 1) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Starts |in_flight| tasks; each end starts another until the batch is full.
  void StartBatch(int in_flight) {
    for (int i = 0; i < in_flight; ++i) BenchProtocol::StartOne(batch_);
  }

 private:
  qtest::TempDir folder_{"transport_bench"};
  qtest::LongLinkTestServer server_;
  qtest::FakeAppCallback app_;
  BenchProtocol protocol_;
  BatchCounter& batch_;
};

void BM_Transport(benchmark::State& state) {
  const int in_flight = static_cast<int>(state.range(0));
  BatchCounter batch(kRoundTrips, std::chrono::seconds(60));
  TableLongLink link(batch);
  if (!link.Connect()) {
    state.SkipWithError("the long link did not connect to the loopback server");
    return;
  }
  for (auto _ : state) {
    batch.Reset();
    link.StartBatch(in_flight);
    if (!batch.Wait()) {
      state.SkipWithError("tasks did not end");
      break;
    }
    if (batch.failed() > 0) {
      state.SkipWithError("tasks failed");
      break;
    }
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRoundTrips, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_BareTcpPingPong)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Transport)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorvel_bench::RateReporter reporter("round_trips_per_s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\n== figures\n");
  for (int in_flight : {1, 32}) {
    char arg[32];
    snprintf(arg, sizeof(arg), "/%d/real_time", in_flight);
    double transport = reporter.rates[std::string("BM_Transport") + arg];
    double tcp = reporter.rates[std::string("BM_BareTcpPingPong") + arg];
    printf(
        "%2d in flight, %zu-byte requests, %zu-byte answers: transport %.0f round trips/s, bare "
        "TCP ping-pong %.0f round trips/s, ratio transport/TCP %.3f\n",
        in_flight, RequestSize(), ReplySize(), transport, tcp, tcp > 0 ? transport / tcp : 0.0);
  }
  return 0;
}
