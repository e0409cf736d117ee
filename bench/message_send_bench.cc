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
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "bench/batch_counter.h"
#include "bench/rate_reporter.h"
#include "core/app/app_internal.h"
#include "core/baseevent/baseevent.h"
#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/im_server/im_cipher.h"
#include "tests/support/im_server/im_message_service.h"
#include "tests/support/im_server/im_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kSends = 500;
// What a message of the client's benchmark weighs on the wire; the broker's
// messages carry as many bytes.
size_t g_payload_size = 0;

using quorvel_bench::BatchCounter;
// Only a broken run waits this long for a batch's last acknowledgement.
constexpr std::chrono::seconds kBatchBound(120);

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
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The broker ends with this program, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      execvp(argv[0], const_cast<char**>(argv));
      _exit(127);
    }
    if (pid_ < 0) return;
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
  explicit PahoPublisher(BatchCounter& batch) : batch_(batch), payload_(g_payload_size, 'p') {}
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
    if (batch_.TakeStart()) Publish();
  }

 private:
  void Publish() {
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.context = this;
    options.onSuccess = [](void* context, MQTTAsync_successData*) {
      auto* self = static_cast<PahoPublisher*>(context);
      if (self->batch_.EndThenTakeStart(true)) self->Publish();
    };
    options.onFailure = [](void* context, MQTTAsync_failureData*) {
      auto* self = static_cast<PahoPublisher*>(context);
      if (self->batch_.EndThenTakeStart(false)) self->Publish();
    };
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = payload_.data();
    message.payloadlen = static_cast<int>(payload_.size());
    message.qos = 1;
    if (MQTTAsync_sendMessage(client_, "bench/messages", &message, &options) != MQTTASYNC_SUCCESS) {
      batch_.End(false);
    }
  }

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

  BatchCounter& batch_;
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
  BatchCounter batch(kSends, kBatchBound);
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

const std::string kBuiltinKey = "bench-builtin-16";
const qtest::im::ImUser kSender{"sender", "sender-pw", "sender-session-16", "sender-db"};
const qtest::im::ImUser kReceiver{"receiver", "receiver-pw", "receiver-session", "receiver-db"};
const std::string kText(100, 't');

// Waits for the long link to be up. The hub moves on from "connected" to
// "receiving" as soon as the login's pull starts, and a loaded machine may
// wake the waiter only after that: a session seen up once counts, in either
// state, rather than the status found on waking.
class StatusWaiter : public core::stn::ConnectionStatusCallback {
 public:
  void onConnectionStatusChanged(int status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status == core::stn::kConnectionStatusConnected ||
        status == core::stn::kConnectionStatusReceiving) {
      up_ = true;
    }
    changed_.notify_all();
  }
  bool WaitConnected() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return up_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool up_ = false;
};

// The whole client in this process, logged in on its cached route to the IM
// test server with its message service.
class Client {
 public:
  Client() : app_(folder_.path()) {}
  ~Client() {
    if (started_) core::baseevent::GetSignalOnDestroy()();
    core::stn::StnCallBack::Instance()->SetConnectionStatusCallback(nullptr);
    core::stn::DB2::Instance()->closeDB();
  }

  bool LogIn() {
    if (!server_.ok()) return false;
    server_.AddUser(kSender);
    server_.AddUser(kReceiver);
    app_.SetDeviceInfo(qtest::FakeDeviceInfo("bench-device"));
    core::app::internal::ResetDeviceCacheForTesting();
    app_.Install();
    core::proto::StartProtocol(kBuiltinKey);
    core::stn::StnCallBack::Instance()->SetConnectionStatusCallback(&status_);
    core::baseevent::GetSignalOnCreate()();
    started_ = true;
    if (!app_.SetAccount(kSender.id) ||
        !core::stn::setAuthInfo(kSender.id, server_.TokenFor(kSender.id))) {
      return false;
    }
    core::stn::MessageDB::Instance()->RegisterMessageFlag(1, 3);
    core::stn::UserServerAddress route;
    route.host = "127.0.0.1";
    route.longPort = server_.long_port();
    route.shortPort = server_.short_port();
    core::stn::DB2::Instance()->UpdateUserServerAddress(kSender.id, route);
    core::stn::Connect("127.0.0.1", server_.short_port());
    return status_.WaitConnected();
  }

  // What the last "MS" publish carried on the wire, encrypted as it was.
  size_t LastSendSize() {
    size_t size = 0;
    for (const qtest::im::ImRequest& r : server_.requests()) {
      if (r.topic == "MS") {
        std::string key = kSender.session_key.substr(0, 16);
        size = qtest::im::Encrypt(key, r.payload, time(nullptr)).size();
      }
    }
    return size;
  }

 private:
  qtest::TempDir folder_{"message_send_bench_client"};
  qtest::im::ImTestServer server_{kBuiltinKey};
  qtest::im::ImMessageService messages_{server_};
  qtest::FakeAppCallback app_;
  StatusWaiter status_;
  bool started_ = false;
};

Client* g_client = nullptr;

core::stn::TMessage TextMessage() {
  core::stn::TMessage message;
  message.target = kReceiver.id;
  message.from = kSender.id;
  message.content.type = 1;
  message.content.searchableContent = kText;
  return message;
}

// One send's end counts in the batch and starts the next send, on the
// transport's thread; it deletes itself there.
class BenchSend : public core::stn::SendMsgCallback {
 public:
  explicit BenchSend(BatchCounter& batch) : batch_(batch) {}
  static void StartOne(BatchCounter& batch) {
    if (batch.TakeStart()) Send(batch);
  }
  void onPrepared(int64_t, int64_t) override {}
  void onMediaUploaded(const std::string&) override {}
  void onSuccess(int64_t, int64_t) override { End(true); }
  void onFailure(int) override { End(false); }
  void onProgress(int64_t, int64_t) override {}

 private:
  void End(bool ok) {
    BatchCounter& batch = batch_;
    delete this;
    if (batch.EndThenTakeStart(ok)) Send(batch);
  }
  static void Send(BatchCounter& batch) {
    core::stn::SendMessage(TextMessage(), new BenchSend(batch), 0);
  }
  BatchCounter& batch_;
};

void BM_ClientSend(benchmark::State& state) {
  const int in_flight = static_cast<int>(state.range(0));
  if (g_client == nullptr) {
    state.SkipWithError("the client did not log in");
    return;
  }
  BatchCounter batch(kSends, kBatchBound);
  for (auto _ : state) {
    batch.Reset();
    for (int i = 0; i < in_flight; ++i) BenchSend::StartOne(batch);
    if (!batch.Wait() || batch.failed() > 0) {
      state.SkipWithError("sends failed or did not end");
      break;
    }
  }
  state.counters["sends_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSends, benchmark::Counter::kIsRate);
  state.counters["payload_bytes"] = static_cast<double>(g_payload_size);
}

// One send before the figures, to learn its size on the wire.
bool WarmUp() {
  BatchCounter batch(1, kBatchBound);
  BenchSend::StartOne(batch);
  return batch.Wait() && batch.failed() == 0;
}

}  // namespace

BENCHMARK(BM_ClientSend)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PahoToMosquitto)->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quorvel_bench::RateReporter reporter("sends_per_s");
  {
    Client client;
    if (!client.LogIn()) {
      fprintf(stderr, "the client did not log in to the IM test server\n");
    } else if (!WarmUp()) {
      fprintf(stderr, "the client's first send did not end\n");
    } else {
      g_payload_size = client.LastSendSize();
      g_client = &client;
    }
    Broker broker;
    g_broker = &broker;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_broker = nullptr;
    g_client = nullptr;
  }
  printf("\n== figures\n");
  for (int in_flight : {1, 32}) {
    std::string arg = "/" + std::to_string(in_flight) + "/real_time";
    double client = reporter.rates["BM_ClientSend" + arg];
    double paho = reporter.rates["BM_PahoToMosquitto" + arg];
    printf(
        "%2d in flight, %zu-byte messages: client SendMessage to onSuccess %.0f sends/s, Paho "
        "to mosquitto %.0f sends/s, ratio client/Paho %.3f\n",
        in_flight, g_payload_size, client, paho, paho > 0 ? client / paho : 0.0);
  }
  return 0;
}
