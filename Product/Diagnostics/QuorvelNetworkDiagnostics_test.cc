/*
 * Drives the diagnosis service from a reported failure to its JSON file and checks what comes out.
 * Most tests share a fixture where time is virtual and the check starter only records its
 * arguments, so a run ends when the test delivers results through the core's hook. Decisions are
 * taken on the service's own queue, so helpers wait for it to go idle before anything is read, and
 * a mutex guards what the callbacks record. The last test runs the real checks against loopback
 * servers instead.
 */
#include "Product/Diagnostics/QuorvelNetworkDiagnostics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sdt/sdt_logic.h"
#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/sdt/testing/fake_dns_server.h"
#include "core/sdt/testing/fake_tcp_server.h"
#include "core/sdt/testing/loopback_netns.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/network/testing/fake_path_monitor.h"
#include "tests/support/temp_dir.h"

namespace {

using core::sdt::CheckOptions;
using core::sdt::CheckResult;
using core::sdt::CheckResultList;
using core::sdt::CheckTarget;
using core::sdt::CheckTargetList;
using platform::network::NetworkPath;
using platform::network::testing::FakePathMonitor;

// The arguments of one start request and the run id answered to it. Refused requests are recorded
// too, with run 0.
struct StartCall {
  CheckTargetList longlink;
  CheckTargetList shortlink;
  int mode;
  int timeout;
  CheckOptions options;
  uint64_t run;
};

// The service on a virtual clock with a recording check starter, a fake path
// monitor and a report folder of its own.
class DiagnosticsThreads : public ::testing::Test {
 protected:
  // The report folder is only named here, not created; Plant makes it when a test needs files in
  // it beforehand.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    reports_ = dir_.path() + "/Diagnostics";
    QuorvelNetworkDiagnostics::Environment env;
    env.clock = &clock_;
    env.report_directory = reports_;
    env.make_path_monitor = [this] {
      auto monitor = std::make_unique<FakePathMonitor>();
      // The service takes ownership of the monitor, so this raw pointer is good only while
      // service_ lives.
      monitor_ = monitor.get();
      return monitor;
    };
    env.start_check = [this](const CheckTargetList& longlink, const CheckTargetList& shortlink,
                             int mode, int timeout, const CheckOptions& options) {
      // The starter is called on the service's state queue while the test reads calls_ from its
      // own thread, hence the lock.
      std::lock_guard<std::mutex> lock(mutex_);
      // Ids count up from 1, since 0 is the answer for a refused start. A refusal does not use up
      // an id: after runs 1 and 2 and a refusal, the next run is 3.
      uint64_t run = refuse_ ? 0 : ++next_run_;
      calls_.push_back({longlink, shortlink, mode, timeout, options, run});
      return run;
    };
    service_ = QuorvelNetworkDiagnostics::Create(env);
    token_ = platform::foundation::NotificationCenter::Default().AddObserver(
        kQuorvelNetworkDiagnosticReportReadyNotification, nullptr,
        [this](const platform::foundation::Notification& n) {
          std::lock_guard<std::mutex> lock(mutex_);
          notes_.push_back(n);
        });
  }
  void TearDown() override {
    // The observer captures the fixture, so it goes first. The result hook is process-wide, not
    // part of the service, and is cleared so that it does not reach into the next test.
    platform::foundation::NotificationCenter::Default().RemoveObserver(token_);
    service_.reset();
    core::sdt::SetDeliverCheckResults(nullptr);
  }

  std::vector<StartCall> calls() {
    // Wait before locking: a queued capture calls the starter, which takes the same mutex, so
    // waiting with it held would deadlock.
    service_->WaitUntilIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Ends the last started run with |results| through the core's hook.
  void Finish(const CheckResultList& results = {}) {
    // Going through calls() also waits for a capture that is still queued, so the last entry is
    // the run just started.
    std::vector<StartCall> all = calls();
    ASSERT_FALSE(all.empty());
    core::sdt::DeliverCheckResults(all.back().run, results);
    // The order matters: the state queue must finish with the results first, so that whatever it
    // posts to the main queue is there when the loop runs.
    service_->WaitUntilIdle();
    loop_.RunUntilIdle();
  }
  // The URL comes first here, whereas the service takes the reason first. Waiting afterwards means
  // the capture has been accepted or dropped by the time this returns.
  void Capture(const std::string& url, const std::string& reason = "message_send",
               const std::string& error = "boom") {
    service_->captureFailureWithReason(reason, url, error);
    service_->WaitUntilIdle();
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> names;
    // With an error code, a folder that does not exist yet gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(reports_, ec)) {
      names.push_back(e.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file in the report folder, modified |age| before the service's now.
  void Plant(const std::string& name, std::chrono::seconds age) {
    std::filesystem::create_directories(reports_);
    ASSERT_TRUE(qtest::WriteFileText(reports_ + "/" + name, "{}"));
    // Ages count back from the virtual clock's wall time, not the system's, so they match what the
    // service sees.
    auto when = clock_.WallNow() - age;
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    // utimensat takes the access time and then the modification time; both get the same value. An
    // instant 1.5 s after the epoch becomes 1 s and 500000000 ns.
    timespec times[2];
    for (timespec& t : times) {
      t.tv_sec = static_cast<time_t>(since.count() / 1000000000);
      t.tv_nsec = static_cast<long>(since.count() % 1000000000);
    }
    ASSERT_EQ(0, utimensat(AT_FDCWD, (reports_ + "/" + name).c_str(), times, 0));
  }

  // Declaration order matters: the loop refers to the clock and the main queue to the loop, and
  // members are destroyed in reverse, so the clock outlives them and the service.
  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_{clock_};
  platform::dispatch::ScopedMainQueue main_{loop_};
  qtest::TempDir dir_{"diagnostics"};
  std::string reports_;
  FakePathMonitor* monitor_ = nullptr;
  std::shared_ptr<QuorvelNetworkDiagnostics> service_;
  platform::foundation::NotificationCenter::Token token_;
  std::mutex mutex_;
  std::vector<StartCall> calls_;
  std::vector<platform::foundation::Notification> notes_;
  uint64_t next_run_ = 0;
  bool refuse_ = false;
};

TEST_F(DiagnosticsThreads, TargetsModesAndLists) {
  struct Case {
    std::string url;
    int mode;
    CheckTargetList longlink;
    CheckTargetList shortlink;
    bool keepalive;
  };
  // Only plain http gets mode 7 and a shortlink list; the others get mode 3 and the longlink list
  // alone. A missing port becomes 443 for https and 80 for http and ws. For tcp, a missing port or
  // one above 65535 leaves the host with no address. Keepalive is asked for with tcp only.
  const Case cases[] = {
      {"https://Host.Example/p", 3, {{"host.example", {{"host.example", 443}}}}, {}, false},
      {"http://UP.Example",
       7,
       {{"up.example", {{"up.example", 80}}}},
       {{"up.example", {{"up.example", 80}}}},
       false},
      {"http://h8080.example:8080/x", 3, {{"h8080.example", {{"h8080.example", 8080}}}}, {}, false},
      {"ws://ws.example", 3, {{"ws.example", {{"ws.example", 80}}}}, {}, false},
      {"tcp://im.example:7000", 3, {{"im.example", {{"im.example", 7000}}}}, {}, true},
      {"tcp://noport.example", 3, {{"noport.example", {}}}, {}, true},
      {"tcp://big.example:70000", 3, {{"big.example", {}}}, {}, true},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    Capture(c.url);
    std::vector<StartCall> all = calls();
    // The clock stands still through the loop, so each case needs a host of its own; a repeated
    // key would be dropped by the one-minute limit.
    ASSERT_EQ(++n, all.size()) << c.url;
    const StartCall& call = all.back();
    EXPECT_EQ(c.mode, call.mode) << c.url;
    EXPECT_EQ(10000, call.timeout) << c.url;
    EXPECT_EQ(c.longlink, call.longlink) << c.url;
    EXPECT_EQ(c.shortlink, call.shortlink) << c.url;
    EXPECT_EQ("", call.options.http_check_path) << c.url;
    EXPECT_EQ(c.keepalive, call.options.tcp_keepalive) << c.url;
    // Ends this diagnosis, otherwise the next case would be dropped as a second one at the same
    // time.
    Finish();
  }
  // No host: nothing starts.
  Capture("tcp://");
  Capture("not a url");
  EXPECT_EQ(n, calls().size());
  auto key = QuorvelNetworkDiagnostics::ParseTarget("https://Host.Example/p");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ("host.example:443", key->key);
  // The key keeps the port as written, even though 70000 was left out of the address list above.
  EXPECT_EQ("big.example:70000",
            QuorvelNetworkDiagnostics::ParseTarget("tcp://big.example:70000")->key);
}

TEST_F(DiagnosticsThreads, OneCapturePerTargetAMinute) {
  Capture("tcp://im.example:7000");
  // The diagnosis is ended first, so that only the one-minute limit can drop the next capture.
  Finish();
  clock_.Advance(std::chrono::seconds(59));
  Capture("tcp://im.example:7000");
  EXPECT_EQ(1u, calls().size());
  // The limit is inclusive: 59 s after the first capture is too early, exactly 60 s is enough.
  clock_.Advance(std::chrono::seconds(1));
  Capture("tcp://im.example:7000");
  EXPECT_EQ(2u, calls().size());
}

TEST_F(DiagnosticsThreads, OneDiagnosisAtATime) {
  Capture("tcp://a.example:1");
  // Dropped while the first runs, and no date is kept for it.
  Capture("tcp://b.example:1");
  EXPECT_EQ(1u, calls().size());
  Finish();
  // No time has passed since the dropped attempt, so this start succeeds only because that attempt
  // left no date behind.
  Capture("tcp://b.example:1");
  EXPECT_EQ(2u, calls().size());
}

TEST_F(DiagnosticsThreads, AnotherRunsResultsDoNotEndTheDiagnosis) {
  Capture("tcp://a.example:1");
  // The active run has id 1, so results for 999 must neither write a report nor free the service
  // for the next capture.
  core::sdt::DeliverCheckResults(999, {});
  service_->WaitUntilIdle();
  EXPECT_TRUE(Reports().empty());
  Capture("tcp://b.example:1");
  EXPECT_EQ(1u, calls().size());
}

// A run whose results never come, or a start the core refused, does not hold
// later captures for good.
TEST_F(DiagnosticsThreads, LostRunsRelease) {
  Capture("tcp://a.example:1");
  // 10000 + 5000 - 1 = 14999 ms: one millisecond before the diagnosis is given up.
  clock_.Advance(std::chrono::milliseconds(QuorvelNetworkDiagnostics::kBudgetMs +
                                           QuorvelNetworkDiagnostics::kActiveMarginMs - 1));
  EXPECT_TRUE(service_->diagnosing());
  clock_.Advance(std::chrono::milliseconds(1));
  // The give-up task joins the queue once it sees the clock: wait for it.
  while (service_->diagnosing()) {
  }
  Capture("tcp://b.example:1");
  EXPECT_EQ(2u, calls().size());
  Finish();
  // A plain bool is enough, as it changes only after Capture or Finish has waited for the state
  // queue, when no starter call is reading it.
  refuse_ = true;
  Capture("tcp://c.example:1");
  refuse_ = false;
  Capture("tcp://d.example:1");
  // The four requests are a, b, the refused c and d; d gets through at once because a refusal
  // leaves nothing active.
  EXPECT_EQ(4u, calls().size());
  // Only b's run delivered results. The run given up and the refused start write no report, and d
  // is still running.
  EXPECT_EQ(1u, Reports().size());
}

TEST_F(DiagnosticsThreads, ReportOfARunWithoutResults) {
  NetworkPath path;
  path.status = NetworkPath::Status::kSatisfied;
  // With both wired and loopback set, the type must read wired.
  path.uses_wired = true;
  path.uses_loopback = true;
  ASSERT_NE(nullptr, monitor_);
  monitor_->Send(path);
  Capture("https://Host.Example/p", "  message_send\n", " boom ");
  Finish();
  std::vector<std::string> names = Reports();
  ASSERT_EQ(1u, names.size());
  const std::string& name = names[0];
  ASSERT_EQ(0u, name.rfind("quorvel-message_send-", 0));
  // Drops the five characters of ".json"; the rest of the file name is the request id.
  std::string id = name.substr(0, name.size() - 5);
  // Comparing the whole text pins the format: compact, keys sorted, and the slash in the core name
  // escaped as "\/". The host is lower-cased, and reason and error have lost their surrounding
  // blanks.
  EXPECT_EQ(
      "{\"checks\":[],\"core\":\"QuorvelCore\\/Core SDT\",\"error\":\"boom\","
      "\"network_detail\":\"status=satisfied;expensive=false;constrained=false\","
      "\"network_type\":\"wired\",\"reason\":\"message_send\",\"request_id\":\"" +
          id +
          "\",\"target_host\":\"host.example\",\"target_port\":443,\"target_scheme\":\"https\"}",
      qtest::ReadFileText(reports_ + "/" + name));
  // Locked only now, because Finish takes the same non-recursive mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(1u, notes_.size());
  EXPECT_EQ("file://" + reports_ + "/" + name,
            std::any_cast<std::string>(notes_[0].userInfo.at("reportURL")));
  EXPECT_EQ(id, std::any_cast<std::string>(notes_[0].userInfo.at("requestID")));
  EXPECT_EQ("message_send", std::any_cast<std::string>(notes_[0].userInfo.at("reason")));
}

TEST_F(DiagnosticsThreads, ResultRecordsAndCutTexts) {
  // Both texts are over their limits: the reason is cut from 100 to 64 characters in the file
  // name, the error from 600 to 512.
  Capture("tcp://im.example:7000", std::string(100, 'r'), std::string(600, 'e'));
  CheckResult ping;
  ping.type = 0;
  ping.ip = "10.0.0.1";
  ping.check_count = 2;
  ping.loss_rate = "0.000000";
  // The JSON library throws by default when it serialises invalid UTF-8, so one bad field could
  // otherwise cost the whole report.
  ping.rtt = "\xff\xfe";  // not UTF-8: reported as empty
  Finish({ping});
  std::vector<std::string> names = Reports();
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(0u, names[0].rfind("quorvel-" + std::string(64, 'r') + "-", 0));
  nlohmann::json report = nlohmann::json::parse(qtest::ReadFileText(reports_ + "/" + names[0]));
  EXPECT_EQ(std::string(512, 'e'), report["error"]);
  // No path was sent in this test, so the initial values are reported.
  EXPECT_EQ("unknown", report["network_type"]);
  EXPECT_EQ("status=unknown", report["network_detail"]);
  ASSERT_EQ(1u, report["checks"].size());
  const nlohmann::json& check = report["checks"][0];
  // A record carries its full set of 16 fields, including ones this test left unset, such as
  // connection_time_ms at 0.
  EXPECT_EQ(16u, check.size());
  EXPECT_EQ("10.0.0.1", check["ip"]);
  EXPECT_EQ("", check["rtt"]);
  EXPECT_EQ(2, check["check_count"]);
  EXPECT_EQ("0.000000", check["loss_rate"]);
  EXPECT_EQ(0, check["connection_time_ms"]);
}

TEST_F(DiagnosticsThreads, BlankReasonReadsNetwork) {
  Capture("tcp://im.example:7000", " \n ", "x");
  Finish();
  std::vector<std::string> names = Reports();
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(0u, names[0].rfind("quorvel-network-", 0));
  nlohmann::json report = nlohmann::json::parse(qtest::ReadFileText(reports_ + "/" + names[0]));
  EXPECT_EQ("network", report["reason"]);
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(1u, notes_.size());
  // The fallback "network" goes into the file name and the report, but the notification carries
  // the trimmed reason, which is empty here.
  EXPECT_EQ("", std::any_cast<std::string>(notes_[0].userInfo.at("reason")));
}

// The reason names the report file: what a user text may carry around it
// (no-break, ideographic and line separators) is trimmed like an ASCII blank.
TEST_F(DiagnosticsThreads, ReasonAndErrorAreTrimmedOfUnicodeSpaces) {
  // The error ends in an ideographic space followed by an ASCII one, so trimming has to go on
  // through a mix of both kinds.
  Capture("tcp://im.example:7000", "\u3000\u00a0message_send\u2028", "\u2029boom\u3000 ");
  Finish();
  std::vector<std::string> names = Reports();
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(0u, names[0].rfind("quorvel-message_send-", 0)) << names[0];
  nlohmann::json report = nlohmann::json::parse(qtest::ReadFileText(reports_ + "/" + names[0]));
  EXPECT_EQ("message_send", report["reason"]);
  EXPECT_EQ("boom", report["error"]);
}

TEST_F(DiagnosticsThreads, PruningKeepsTheNewestTwentyReportsOfAWeek) {
  for (int i = 0; i < 25; ++i) {
    // Ages run from 100 hours for 100 down to 76 hours for 124, so a higher number is newer. All
    // are within the 168 hours of a week, which leaves the count limit alone to decide between
    // them.
    Plant("quorvel-old-" + std::to_string(100 + i) + ".json", std::chrono::hours(100 - i));
  }
  Plant("quorvel-stale-1.json", std::chrono::hours(24 * 8));
  Plant("QuorvelCrashReport.crash", std::chrono::hours(24 * 30));
  Capture("tcp://im.example:7000");
  Finish();
  std::vector<std::string> names = Reports();
  EXPECT_EQ(21u, names.size());  // 20 reports and the crash report
  EXPECT_TRUE(std::find(names.begin(), names.end(), "QuorvelCrashReport.crash") != names.end());
  // The oldest reports went first.
  EXPECT_TRUE(std::find(names.begin(), names.end(), "quorvel-old-105.json") == names.end());
  // The new report takes one of the twenty places, leaving 19 for the planted files: 106 to 124.
  EXPECT_TRUE(std::find(names.begin(), names.end(), "quorvel-old-106.json") != names.end());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "quorvel-stale-1.json") == names.end());
}

TEST_F(DiagnosticsThreads, PruningDropsReportsOlderThanAWeek) {
  // 169 hours, one past the week. With so few files the limit of twenty plays no part here.
  Plant("quorvel-a-1.json", std::chrono::hours(24 * 7 + 1));
  Plant("quorvel-a-2.json", std::chrono::hours(24 * 6));
  Plant("notes.txt", std::chrono::hours(24 * 30));
  Capture("tcp://im.example:7000");
  Finish();
  std::vector<std::string> names = Reports();
  // Left are the six-day-old report, the text file, which is no report and so has no age limit,
  // and the new report.
  EXPECT_EQ(3u, names.size());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "quorvel-a-1.json") == names.end());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "quorvel-a-2.json") != names.end());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "notes.txt") != names.end());
}

TEST_F(DiagnosticsThreads, HostAndPortEntryPoint) {
  service_->captureFailureWithReason("core_connect", "IM.example", 0ul, "down");
  service_->WaitUntilIdle();
  std::vector<StartCall> all = calls();
  ASSERT_EQ(1u, all.size());
  // Port 0 counts as no port: the host is still checked, lower-cased, but with an empty address
  // list.
  EXPECT_EQ((CheckTargetList{{"im.example", {}}}), all[0].longlink);
  Finish();
  service_->captureFailureWithReason("core_connect", "im2.example", 8000ul, "down");
  // No separate wait is needed after the capture, since calls() waits itself.
  all = calls();
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ((CheckTargetList{{"im2.example", {{"im2.example", 8000}}}}), all[1].longlink);
}

}  // namespace

namespace {

using core::sdt::testing::FakeDnsServer;
using core::sdt::testing::FakeTcpServer;
using core::sdt::testing::RunInLoopbackNetns;

// The service over the real engine, in a namespace of the test's own: a
// failure against a loopback address gives a report of ping, DNS and TCP.
TEST(DiagnosticsRunThreads, FailureGivesAReportOfTheChecks) {
  qtest::TempDir dir("diagnostics_run");
  ASSERT_FALSE(dir.path().empty());
  const std::string conf = dir.path() + "/resolv.conf";
  ASSERT_TRUE(qtest::WriteFileText(conf, "nameserver 127.0.0.1\n"));
  // This path is process-wide, so it is set back below before the test can skip or fail on the
  // report.
  SetDnsResolvConfPath(conf);
  platform::dispatch::RunLoop loop;
  platform::dispatch::ScopedMainQueue main(loop);
  std::string report;
  uint16_t port = 0;
  bool ran = RunInLoopbackNetns([&] {
    FakeDnsServer dns([](const std::string& q) {
      return std::vector<std::string>{FakeDnsServer::Reply(q, 1) + FakeDnsServer::A(127, 0, 0, 1)};
    });
    // A failed assertion here leaves only the lambda; the test itself then fails on the empty
    // report further down.
    ASSERT_TRUE(dns.ok());
    FakeTcpServer server("", false);
    port = server.port();
    core::sdt::onCreate();
    {
      // The clock and the check starter stay empty, so the service takes the real ones.
      QuorvelNetworkDiagnostics::Environment env;
      env.report_directory = dir.path() + "/Diagnostics";
      env.make_path_monitor = [] { return std::make_unique<FakePathMonitor>(); };
      auto service = QuorvelNetworkDiagnostics::Create(env);
      service->captureFailureWithReason("login_http", "https://127.0.0.1:" + std::to_string(port),
                                        "timed out");
      // Bounded by the run's budget and the service's margin.
      for (int i = 0; i < 600 && report.empty(); ++i) {
        service->WaitUntilIdle();
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(env.report_directory, ec)) {
          report = qtest::ReadFileText(e.path().string());
        }
        if (report.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    // The inner scope has already released the service, so the core is shut down after its user,
    // and the hook is cleared last.
    core::sdt::onDestroy();
    core::sdt::SetDeliverCheckResults(nullptr);
  });
  SetDnsResolvConfPath("/etc/resolv.conf");
  if (!ran) GTEST_SKIP() << "network namespaces cannot be made here";
  ASSERT_FALSE(report.empty());
  nlohmann::json parsed = nlohmann::json::parse(report);
  EXPECT_EQ("login_http", parsed["reason"]);
  EXPECT_EQ("https", parsed["target_scheme"]);
  const nlohmann::json& checks = parsed["checks"];
  // An https target gets no HTTP check, so three records come back in a fixed order: ping (0), DNS
  // (1) and TCP (3).
  ASSERT_EQ(3u, checks.size()) << report;
  EXPECT_EQ(0, checks[0]["type"]);
  EXPECT_EQ(0, checks[0]["error_code"]);
  EXPECT_EQ("127.0.0.1", checks[0]["ip"]);
  EXPECT_EQ(1, checks[1]["type"]);
  EXPECT_EQ(0, checks[1]["error_code"]);
  EXPECT_EQ("127.0.0.1", checks[1]["ip1"]);
  EXPECT_EQ(3, checks[2]["type"]);
  EXPECT_EQ(0, checks[2]["error_code"]);
  EXPECT_EQ(port, checks[2]["port"]);
}

}  // namespace
