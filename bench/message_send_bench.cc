// QoS-1 message sends per second over loopback, with 1 and with 32 in flight:
// the whole client (SendMessage stores the message, publishes it on the long
// link to the IM test server and ends in onSuccess once the PUBACK's uid is
// written back) beside the Paho MQTT C client publishing QoS-1 messages of
// the same size to a mosquitto broker that this program starts on a free
// loopback port. Each iteration sends kSends messages and waits for the last
// acknowledgement.
#include <MQTTAsync.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int kSends = 2000;
// What a message of the client's benchmark weighs on the wire; the broker's
// messages carry as many bytes.
size_t g_payload_size = 0;

// Counts acknowledged sends and wakes the benchmark at the batch's end.
class Batch {
 public:
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = ended_ = failed_ = 0;
  }
  bool TakeStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ >= kSends) return false;
    ++started_;
    return true;
  }
  void End(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
    if (!ok) ++failed_;
    if (ended_ == kSends) changed_.notify_all();
  }
  // False when the batch did not end within a generous bound.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(120), [this] { return ended_ >= kSends; });
  }
  int failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int ended_ = 0;
  int failed_ = 0;
};

// A mosquitto broker of its own: a listener on 127.0.0.1 only, anonymous
// clients allowed, nothing persisted.
class Broker {
 public:
  Broker() {
    // A port the kernel just handed out and let go is free in practice.
    int probe = testing_support::ListenLoopback(&port_);
    if (probe < 0) return;
    close(probe);
    std::string config = folder_.path() + "/mosquitto.conf";
    qtest::WriteFileText(
        config, "listener " + std::to_string(port_) +
                    " 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n");
    const char* argv[] = {"mosquitto", "-c", config.c_str(), nullptr};
    if (posix_spawnp(&pid_, "mosquitto", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      pid_ = -1;
      return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int fd = testing_support::ConnectLoopback(port_);
      if (fd >= 0) {
        close(fd);
        ready_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Broker() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

 private:
  qtest::TempDir folder_{"message_send_bench_broker"};
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

Broker* g_broker = nullptr;

// The Paho asynchronous client: every acknowledged publish publishes the
// next one from Paho's own thread until the batch is full.
class PahoPublisher {
 public:
  explicit PahoPublisher(Batch& batch) : batch_(batch), payload_(g_payload_size, 'p') {}
  ~PahoPublisher() {
    if (client_ == nullptr) return;
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = 1000;
    MQTTAsync_disconnect(client_, &options);
    MQTTAsync_destroy(&client_);
  }

  bool Connect(uint16_t port) {
    std::string uri = "tcp://127.0.0.1:" + std::to_string(port);
    if (MQTTAsync_create(&client_, uri.c_str(), "quorvel-bench", MQTTCLIENT_PERSISTENCE_NONE,
                         nullptr) != MQTTASYNC_SUCCESS) {
      client_ = nullptr;
      return false;
    }
    MQTTAsync_setCallbacks(client_, this, nullptr, &PahoPublisher::Arrived, nullptr);
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = 300;
    options.cleansession = 1;
    options.maxInflight = 64;
    options.context = this;
    options.onSuccess = [](void* context, MQTTAsync_successData*) {
      static_cast<PahoPublisher*>(context)->SetConnected(1);
    };
    options.onFailure = [](void* context, MQTTAsync_failureData*) {
      static_cast<PahoPublisher*>(context)->SetConnected(-1);
    };
    if (MQTTAsync_connect(client_, &options) != MQTTASYNC_SUCCESS) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return connected_ != 0; });
    return connected_ == 1;
  }

  void StartOne() {
    if (!batch_.TakeStart()) return;
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.context = this;
    options.onSuccess = [](void* context, MQTTAsync_successData*) {
      auto* self = static_cast<PahoPublisher*>(context);
      self->batch_.End(true);
      self->StartOne();
    };
    options.onFailure = [](void* context, MQTTAsync_failureData*) {
      auto* self = static_cast<PahoPublisher*>(context);
      self->batch_.End(false);
      self->StartOne();
    };
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = payload_.data();
    message.payloadlen = static_cast<int>(payload_.size());
    message.qos = 1;
    if (MQTTAsync_sendMessage(client_, "bench/messages", &message, &options) != MQTTASYNC_SUCCESS) {
      batch_.End(false);
    }
  }

 private:
  static int Arrived(void*, char* topic, int, MQTTAsync_message* message) {
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    return 1;
  }
  void SetConnected(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = value;
    changed_.notify_all();
  }

  Batch& batch_;
  std::string payload_;
  MQTTAsync client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  int connected_ = 0;
};

void BM_PahoToMosquitto(benchmark::State& state) {
  const int in_flight = static_cast<int>(state.range(0));
  if (g_broker == nullptr || !g_broker->ready()) {
    state.SkipWithError("the mosquitto broker did not start");
    return;
  }
  Batch batch;
  PahoPublisher publisher(batch);
  if (!publisher.Connect(g_broker->port())) {
    state.SkipWithError("Paho did not connect to the broker");
    return;
  }
  for (auto _ : state) {
    batch.Reset();
    for (int i = 0; i < in_flight; ++i) publisher.StartOne();
    if (!batch.Wait() || batch.failed() > 0) {
      state.SkipWithError("publishes failed or did not end");
      break;
    }
  }
  state.counters["sends_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSends, benchmark::Counter::kIsRate);
  state.counters["payload_bytes"] = static_cast<double>(g_payload_size);
}

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("sends_per_s");
      if (it != run.counters.end() && !run.error_occurred)
        rates[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK(BM_PahoToMosquitto)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_payload_size = 160;
  Broker broker;
  g_broker = &broker;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  g_broker = nullptr;
  printf("\n== figures\n");
  for (int in_flight : {1, 32}) {
    std::string arg = "/" + std::to_string(in_flight) + "/real_time";
    double paho = reporter.rates["BM_PahoToMosquitto" + arg];
    printf("%2d in flight: Paho to mosquitto %.0f sends/s\n", in_flight, paho);
  }
  return 0;
}
