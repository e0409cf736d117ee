// The failure reports reaching the app's real network diagnosis, whose core
// checks are replaced by a recorder.
#include "Quorvel/NativeBridge/QuorvelDiagnosticsFailureCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Product/Diagnostics/QuorvelNetworkDiagnostics.h"
#include "Quorvel/NativeBridge/QuorvelNetworkFailureReporter.h"
#include "core/sdt/sdt_logic.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/network/testing/fake_path_monitor.h"
#include "tests/support/temp_dir.h"

namespace {

using core::sdt::CheckTargetList;

// Sends one failure through the reporter and the capture to a real diagnosis, and reads from the
// recorded check which server would be probed.
TEST(DiagnosticsFailureCaptureThreads, SendFailureStartsOneDiagnosisOfTheIMServer) {
  qtest::TempDir dir("nativebridge_diag");
  platform::dispatch::VirtualClock clock;
  // Both the recorder and the assertions take this lock, so start_check may run on another thread.
  // It and longlinks are declared outside the block because the recorder refers to them.
  std::mutex mutex;
  std::vector<CheckTargetList> longlinks;
  {
    QuorvelNetworkDiagnostics::Environment env;
    env.clock = &clock;
    env.report_directory = dir.path() + "/Diagnostics";
    env.make_path_monitor = [] {
      return std::make_unique<platform::network::testing::FakePathMonitor>();
    };
    env.start_check = [&](const CheckTargetList& longlink, const CheckTargetList&, int, int,
                          const core::sdt::CheckOptions&) -> uint64_t {
      std::lock_guard<std::mutex> lock(mutex);
      longlinks.push_back(longlink);
      // The size after the push gives each check its own nonzero number, starting at 1.
      return longlinks.size();
    };
    auto diagnostics = QuorvelNetworkDiagnostics::Create(env);
    auto reporter = std::make_shared<QuorvelNetworkFailureReporter>(
        std::make_shared<QuorvelDiagnosticsFailureCapture>(diagnostics), [](const std::string&) {});

    reporter->setDiagnosticTargetURL("tcp://im.example.test:1883");
    // failureHandler() returns a callback, which is called at once with the error code, as a
    // failed send would do.
    QuorvelNetworkFailureReporter::failureHandler(reporter, quorvel_failure::kMessageSend,
                                                  nullptr)(-100001);
    // Without this wait the list could be read before the check has been started.
    diagnostics->WaitUntilIdle();
    {
      // The inner scope releases the lock before the later WaitUntilIdle(); held until then, it
      // would block any further start_check while the test waits for it.
      std::lock_guard<std::mutex> lock(mutex);
      ASSERT_EQ(longlinks.size(), 1u);
      // The URL has lost its scheme: the host is both the name of the target and its one address,
      // with port 1883.
      EXPECT_EQ(longlinks[0], (CheckTargetList{{"im.example.test", {{"im.example.test", 1883}}}}));
    }

    // Disconnected: nothing reaches the diagnosis, whatever its own limits.
    reporter->setDiagnosticTargetURL(std::nullopt);
    // Moves virtual time on without sleeping, so that a pause between diagnoses is not what keeps
    // the count at 1.
    clock.Advance(std::chrono::minutes(5));
    reporter->reportNetworkFailure("message_send", "Core send error=-100001");
    diagnostics->WaitUntilIdle();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(longlinks.size(), 1u);
  }
  // This setting belongs to no object of the test, so it is cleared for the tests that follow,
  // after the block has let go of the diagnosis.
  core::sdt::SetDeliverCheckResults(nullptr);
}

}  // namespace
