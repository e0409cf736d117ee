// The message store against the engine it runs on, in the same run and with
// the same key: storing a pull of 5,000 messages (with their conversation
// updates) in one transaction beside raw inserts of the same rows through one
// prepared statement; and the conversation list over 500 conversations beside
// a plain count over the same table, with how it grows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/raw_message_insert.h"
#include "core/app/app_internal.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "tests/support/fake_app_callback.h"

namespace {

using core::stn::DB2;
using core::stn::MessageDB;
using core::stn::RecyclableStatement;
using core::stn::TMessage;
using quorvel_bench::kRawInsert;
using quorvel_bench::RawInsert;

constexpr int kPullSize = 5000;
// As 50 is even, n % 50 has the same parity as n % 2 in PulledMessage, so each target keeps a
// single conversation type: n = 1 and n = 51 both give type 1, "target-1". A pull of 5,000
// therefore fills 50 conversations with 100 messages each; an odd count here would put every
// target under both types.
constexpr int kPullConversations = 50;
constexpr int kListConversations = 500;

// Builds the row from |n| alone, so both insert benchmarks store identical data. Distinct values
// of |n| give distinct uids, and a larger |n| gives a later timestamp.
TMessage PulledMessage(int64_t n) {
  TMessage m;
  m.conversationType = static_cast<int32_t>(n % 2);
  m.target = "target-" + std::to_string(n % kPullConversations);
  m.from = "sender-" + std::to_string(n % 7);
  m.direction = 1;
  m.status = 5;
  m.messageUid = 1000000 + n;
  m.timestamp = 1700000000000 + n;
  m.content.type = 1;
  m.content.searchableContent =
      "a pulled text message of ordinary length, number " + std::to_string(n);
  // The text goes into the JSON unescaped, which holds as long as it contains no quote or
  // backslash.
  m.content.content = "{\"t\":\"" + m.content.searchableContent + "\"}";
  m.content.pushContent = "push " + std::to_string(n);
  return m;
}

// A failed statement is only reported on stderr; the run goes on.
void Exec(const std::string& sql) {
  if (!DB2::Instance()->executeSql(sql)) fprintf(stderr, "failed: %s\n", sql.c_str());
}

void ClearMessages() {
  Exec("delete from t_message");
  Exec("delete from t_conversation");
}

void BM_StoreInsertMessage(benchmark::State& state) {
  MessageDB* store = MessageDB::Instance();
  DB2* db = DB2::Instance();
  for (auto _ : state) {
    // Emptying the tables and building the messages stay outside the measured time, and each
    // iteration inserts into empty tables.
    state.PauseTiming();
    ClearMessages();
    std::vector<TMessage> pull;
    for (int i = 0; i < kPullSize; ++i) pull.push_back(PulledMessage(i));
    state.ResumeTiming();
    // One transaction spans the whole pull. Without it SQLite would commit after each statement,
    // and the commits would dominate the figure.
    db->BeginTransaction();
    for (TMessage& m : pull) {
      // Only a message whose insert returned a positive value moves its conversation's timestamp.
      if (store->InsertMessage(m) > 0) {
        store->UpdateConversationTimestamp(m.conversationType, m.target, m.line, m.timestamp);
      }
    }
    db->CommitTransaction();
  }
  state.SetItemsProcessed(state.iterations() * kPullSize);
}
BENCHMARK(BM_StoreInsertMessage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawInsert(benchmark::State& state) {
  DB2* db = DB2::Instance();
  for (auto _ : state) {
    state.PauseTiming();
    ClearMessages();
    std::vector<TMessage> pull;
    for (int i = 0; i < kPullSize; ++i) pull.push_back(PulledMessage(i));
    state.ResumeTiming();
    // The timed part includes preparing the statement once and the transaction's begin and commit.
    quorvel_bench::RawInsertBatch(*db, pull);
  }
  state.SetItemsProcessed(state.iterations() * kPullSize);
}
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(5);

// Messages per conversation now in the list database; 0 means it still holds whatever the insert
// benchmarks left. Those must be registered ahead of the list benchmarks, because ClearMessages
// does not reset this count.
int g_list_per_conversation = 0;

// Fills the list database up to |per| messages in each of 500 conversations.
void FillListDatabase(int per) {
  // Rows are only added, so calls must come with |per| equal or rising. A repeated value inserts
  // nothing and just writes the conversation timestamps again.
  DB2* db = DB2::Instance();
  if (g_list_per_conversation == 0) ClearMessages();
  db->BeginTransaction();
  {
    int error = 0;
    RecyclableStatement stmt(*db, kRawInsert, error);
    // Continues where the last fill stopped: going from 100 to 200 runs k from 100 to 199 and adds
    // 50,000 rows.
    for (int k = g_list_per_conversation; k < per; ++k) {
      for (int c = 0; c < kListConversations; ++c) {
        // Numbering by k * 500 + c keeps uids unique across fills: k = 100, c = 3 gives n = 50,003
        // and uid 1,050,003. Neighbouring messages of one conversation lie 500 ms apart.
        TMessage m = PulledMessage(static_cast<int64_t>(k) * kListConversations + c);
        // Type and target are replaced, since PulledMessage spreads its rows over only 50 targets
        // and two types.
        m.conversationType = 0;
        m.target = "conversation-" + std::to_string(c);
        RawInsert(stmt.stmt(), m);
      }
    }
  }
  // Raw inserts write t_message alone, so the conversations are updated here through the store.
  // The timestamp falls just after the newest message: at |per| = 100 the last n is 49,999 and the
  // offset is 50,000.
  for (int c = 0; c < kListConversations; ++c) {
    MessageDB::Instance()->UpdateConversationTimestamp(0, "conversation-" + std::to_string(c), 0,
                                                       1700000000000 + per * kListConversations);
  }
  db->CommitTransaction();
  g_list_per_conversation = per;
}

void BM_ConversationList(benchmark::State& state) {
  FillListDatabase(static_cast<int>(state.range(0)));
  size_t rows = 0;
  for (auto _ : state) rows = MessageDB::Instance()->GetConversationList({}, {}).size();
  // Checks the last call's result; a short list would make the timing meaningless.
  if (rows != kListConversations) state.SkipWithError("wrong number of conversations");
}
// The list reads each conversation's newest message from the newest end of
// the conversation-and-time index; what still grows with the messages is the
// count of the unread ones (every message here is unread), read from an index
// alone.
BENCHMARK(BM_ConversationList)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CountMessages(benchmark::State& state) {
  FillListDatabase(static_cast<int>(state.range(0)));
  DB2* db = DB2::Instance();
  for (auto _ : state) {
    int error = 0;
    // Prepared anew in each iteration, so the count's time includes preparing its statement.
    RecyclableStatement stmt(*db, "select count(*) from t_message", error);
    db->executeSelect(stmt);
    benchmark::DoNotOptimize(db->ColumnInt64(stmt, 0));
  }
}
BENCHMARK(BM_CountMessages)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(5);
// After the count, which is taken at 400.
BENCHMARK(BM_ConversationList)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      // Only benchmarks that call SetItemsProcessed have this counter; the list and count runs
      // appear in |times| alone.
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
      // Seconds per iteration, whatever the display unit.
      times[run.benchmark_name()] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/message_store_benchXXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string dir = tmpl;
  qtest::FakeAppCallback app(dir);
  app.SetAccount("bench");
  app.SetDeviceInfo(qtest::FakeDeviceInfo("bench-device"));
  core::app::internal::ResetDeviceCacheForTesting();
  app.Install();
  // Upgrade runs only once Open has succeeded, and any nonzero result from it ends the program.
  if (!DB2::Instance()->Open("bench key", false) || DB2::Instance()->Upgrade() != 0) {
    fprintf(stderr, "the store did not open\n");
    return 1;
  }
  MessageDB::Instance()->RegisterMessageFlag(1, 3);

  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Closes the database before its directory is removed below.
  DB2::Instance()->closeDB();

  // Looks up by prefix because the library appends "/iterations:N" to the names of benchmarks with
  // a fixed iteration count. A name that did not run yields 0, which the ratios below test for
  // before dividing.
  auto find = [](const std::map<std::string, double>& m, const std::string& prefix) {
    for (const auto& [name, value] : m) {
      if (name.rfind(prefix, 0) == 0) return value;
    }
    return 0.0;
  };
  double store_rate = find(reporter.rates, "BM_StoreInsertMessage");
  double raw_rate = find(reporter.rates, "BM_RawInsert");
  printf("\n== figures\n");
  printf(
      "pull of %d: store %.0f messages/s, raw prepared inserts %.0f messages/s, ratio "
      "store/raw %.3f\n",
      kPullSize, store_rate, raw_rate, raw_rate > 0 ? store_rate / raw_rate : 0.0);
  double list_100 = find(reporter.times, "BM_ConversationList/100");
  // This prefix also fits the 2000 run. The map's order settles it: after "200" comes '/' in one
  // name and '0' in the other, and '/' sorts first, so the 200 run is found.
  double list_200 = find(reporter.times, "BM_ConversationList/200");
  double list_400 = find(reporter.times, "BM_ConversationList/400");
  double list_2000 = find(reporter.times, "BM_ConversationList/2000");
  double count = find(reporter.times, "BM_CountMessages/400");
  printf(
      "conversation list, %d conversations x 400 messages: %.1f ms per call, count(*) %.2f "
      "ms, ratio list/count %.1f\n",
      kListConversations, list_400 * 1e3, count * 1e3, count > 0 ? list_400 / count : 0.0);
  printf(
      "conversation list growth per doubling of messages: 100->200 %.1fx, 200->400 %.1fx "
      "(at most 2x when linear); 2000 each: %.1f ms per call, %.1fx the time at 400\n",
      list_100 > 0 ? list_200 / list_100 : 0.0, list_200 > 0 ? list_400 / list_200 : 0.0,
      list_2000 * 1e3, list_400 > 0 ? list_2000 / list_400 : 0.0);

  std::string cleanup = "rm -rf " + dir;
  if (system(cleanup.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
  return 0;
}
