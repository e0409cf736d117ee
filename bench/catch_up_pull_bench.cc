// Received messages stored per second during a catch-up pull: the whole
// client core (transport, protocol, encrypted store) logs in to the IM test
// server over loopback with 5,000 messages waiting, and the time runs from
// the long link's Connect to the commit of the pull's last batch (the report
// without more to come). Beside it, in the same run, the limit of the store
// benchmark: raw prepared inserts of the same 5,000 rows, as the client
// stored them, in one transaction of a database with the same key.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/batch_counter.h"
#include "bench/raw_message_insert.h"
#include "core/app/app_internal.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/identify_exchange.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/im_server/im_sync_service.h"
#include "tests/support/im_server/im_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using core::stn::DB2;
using core::stn::MessageDB;
using core::stn::StnCallBack;
using core::stn::TMessage;
using quorvel_bench::BatchCounter;

constexpr int kPullSize = 5000;
constexpr int kConversations = 50;
// Only a broken run waits this long for the pull's end.
constexpr std::chrono::seconds kPullBound(120);

const std::string kBuiltinKey = "bench-builtin-16";
const qtest::im::ImUser kReader{"reader", "reader-pw", "reader-session-16", "reader-db"};

// The rows the first catch-up stored, for the raw inserts.
std::vector<TMessage> g_pulled_rows;

// The |n|th private text waiting for the reader, from one of 50 senders.
std::string WaitingText(int n) {
  qtest::im::PbMessage conversation("Conversation");
  conversation.Set("conversation_type", int64_t{0})
      .Set("target_id", kReader.id)
      .Set("conversation_line", int64_t{0});
  qtest::im::PbMessage content("MessageContent");
  content.Set("content_type", int64_t{1})
      .Set("searchable_content",
           "a pulled text message of ordinary length, number " + std::to_string(n));
  qtest::im::PbMessage message("Message");
  message.Set("conversation", conversation)
      .Set("sender_user_id", "sender-" + std::to_string(n % kConversations))
      .Set("content", content)
      .Set("server_timestamp", int64_t{1700000000000} + n);
  return message.Bytes();
}

// Counts the reported messages; the pull's end is the report of its last.
class ReceivedMessages : public core::stn::ReceiveMessageCallback {
 public:
  void onReceiveMessage(const std::vector<TMessage>& messages, bool) override {
    for (size_t i = 0; i < messages.size(); ++i) batch_.End(true);
  }
  void onRecallMessage(const std::string&, int64_t) override {}
  void onDeleteMessage(const std::string&, int64_t) override {}

  bool Wait() { return batch_.Wait(); }

 private:
  BatchCounter batch_{kPullSize, kPullBound};
};

// One login of the reader, from a fresh app folder and a fresh server that
// keeps the whole pull for him, to the core's state at process start.
class CatchUp {
 public:
  CatchUp() : app_(folder_.path()) {}
  ~CatchUp() {
    if (started_) {
      core::stn::Disconnect(0);
      core::baseevent::GetSignalOnDestroy()();
    }
    StnCallBack* hub = StnCallBack::Instance();
    hub->SetReceiveMessageCallback(nullptr);
    core::stn::SetCallback(nullptr);
    core::baseevent::SetRouteHooks({});
    core::stn::SetLongLinkAddress("", {}, "");
    DB2::Instance()->closeDB();
    core::stn::BusinessState::Instance().Reset();
    hub->SetAuthed(false);
    hub->ResetSyncState(core::stn::SyncHeads());
    hub->SetConnectionStatus(core::stn::kConnectionStatusLogout);
    core::stn::IdentifyExchange::Instance().SetPulls({});
    core::proto::ClearPayloadKeys();
    core::app::internal::ResetDeviceCacheForTesting();
  }

  // The messages wait on the server; the reader's database is open and the
  // route to the server cached, so Run only has to connect.
  bool Prepare() {
    if (!server_.ok()) return false;
    server_.AddUser(kReader);
    server_.Update([](qtest::im::ImServerState& state) {
      for (int i = 0; i < kPullSize; ++i) state.AddMessage(kReader.id, WaitingText(i));
    });
    app_.SetDeviceInfo(qtest::FakeDeviceInfo("bench-device"));
    core::app::internal::ResetDeviceCacheForTesting();
    app_.Install();
    core::proto::StartProtocol(kBuiltinKey);
    StnCallBack::Instance()->SetReceiveMessageCallback(&received_);
    core::baseevent::GetSignalOnCreate()();
    started_ = true;
    if (!app_.SetAccount(kReader.id) ||
        !core::stn::setAuthInfo(kReader.id, server_.TokenFor(kReader.id))) {
      return false;
    }
    MessageDB::Instance()->RegisterMessageFlag(1, 3);
    core::stn::UserServerAddress route;
    route.host = "127.0.0.1";
    route.longPort = server_.long_port();
    route.shortPort = server_.short_port();
    return DB2::Instance()->UpdateUserServerAddress(kReader.id, route);
  }

  // Seconds from Connect to the pull's last message stored; negative when
  // the pull did not end.
  double Run() {
    auto start = std::chrono::steady_clock::now();
    core::stn::Connect("127.0.0.1", server_.short_port());
    if (!received_.Wait()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  int64_t StoredMessages() {
    DB2* db = DB2::Instance();
    int error = 0;
    core::stn::RecyclableStatement stmt(*db, "select count(*) from t_message", error);
    if (error != 0 || !db->executeSelect(stmt)) return -1;
    return db->ColumnInt64(stmt, 0);
  }

  int Pulls() {
    int pulls = 0;
    for (const qtest::im::ImRequest& r : server_.requests()) pulls += r.topic == "MP";
    return pulls;
  }

  // The pull's messages as the client stored them; false when one is missing.
  bool StoredRows(std::vector<TMessage>& rows) {
    std::vector<int64_t> uids;
    server_.Update([&uids](qtest::im::ImServerState& state) {
      for (const qtest::im::ImStoredMessage& m : state.messages(kReader.id)) uids.push_back(m.uid);
    });
    rows.clear();
    for (int64_t uid : uids) {
      rows.push_back(MessageDB::Instance()->GetMessageByUid(uid));
      if (rows.back().messageId <= 0) return false;
    }
    return true;
  }

 private:
  qtest::TempDir folder_{"catch_up_pull_bench"};
  qtest::im::ImTestServer server_{kBuiltinKey};
  qtest::im::ImSyncService sync_{server_};
  qtest::FakeAppCallback app_;
  ReceivedMessages received_;
  bool started_ = false;
};

void BM_CatchUpPull(benchmark::State& state) {
  int pulls = 0;
  for (auto _ : state) {
    CatchUp catch_up;
    if (!catch_up.Prepare()) {
      state.SkipWithError("the client could not log in to the IM test server");
      break;
    }
    double seconds = catch_up.Run();
    if (seconds < 0) {
      state.SkipWithError("the catch-up pull did not end");
      break;
    }
    if (catch_up.StoredMessages() != kPullSize) {
      state.SkipWithError("the store does not hold the pull's messages once each");
      break;
    }
    state.SetIterationTime(seconds);
    pulls = catch_up.Pulls();
    if (g_pulled_rows.empty() && !catch_up.StoredRows(g_pulled_rows)) {
      state.SkipWithError("a message of the pull is not in the store");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPullSize);
  state.counters["pulls"] = pulls;
}
BENCHMARK(BM_CatchUpPull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawInsert(benchmark::State& state) {
  if (g_pulled_rows.size() != static_cast<size_t>(kPullSize)) {
    state.SkipWithError("no rows: the catch-up pull did not run first");
    return;
  }
  qtest::TempDir folder("catch_up_pull_bench_raw");
  qtest::FakeAppCallback app(folder.path());
  app.SetAccount(kReader.id);
  app.SetDeviceInfo(qtest::FakeDeviceInfo("bench-device"));
  core::app::internal::ResetDeviceCacheForTesting();
  app.Install();
  DB2* db = DB2::Instance();
  if (!db->Open(kReader.db_key, false) || db->Upgrade() == -1) {
    state.SkipWithError("the store did not open");
    return;
  }
  for (auto _ : state) {
    if (!db->executeSql("delete from t_message")) {
      state.SkipWithError("the rows of the last iteration stay");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    quorvel_bench::RawInsertBatch(*db, g_pulled_rows);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kPullSize);
  db->closeDB();
  core::app::internal::ResetDeviceCacheForTesting();
}
BENCHMARK(BM_RawInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end() || run.error_occurred) continue;
      std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      rates[name] = it->second.value;
      auto pulls = run.counters.find("pulls");
      if (pulls != run.counters.end()) this->pulls = pulls->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
  double pulls = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double pull = reporter.rates["BM_CatchUpPull"];
  double raw = reporter.rates["BM_RawInsert"];
  printf("\n== figures\n");
  printf(
      "catch-up pull of %d: client Connect to last stored %.0f messages/s, raw prepared inserts "
      "%.0f messages/s, ratio client/raw %.3f\n",
      kPullSize, pull, raw, raw > 0 ? pull / raw : 0.0);
  // The pull is a chain of requests, each sent once the last answer is
  // stored: the time per answer shows what each round trip weighs.
  if (pull > 0 && reporter.pulls > 0) {
    printf("catch-up pull of %d: %.0f pull answers, %.1f ms each on average (Connect included)\n",
           kPullSize, reporter.pulls, kPullSize / pull / reporter.pulls * 1e3);
  }
  return 0;
}
