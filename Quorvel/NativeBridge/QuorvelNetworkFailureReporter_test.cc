/*
 * Checks the reporter through a fake capture and a collected list of log lines. The cases follow a
 * failure from handler to log, capture and completion, with the target URL switched on and off to
 * show when a capture is made. Others check the order of report and completion, what becomes of a
 * handler when its reporter is released, failures reported directly, and the default log writer.
 */
#include "Quorvel/NativeBridge/QuorvelNetworkFailureReporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_failure_capture.h"
#include "tests/support/log_capture.h"

namespace {

using Capture = FakeFailureCapture::Capture;

constexpr char kTarget[] = "tcp://im.example.test:1883";

// The callbacks store this fixture's address, so it must stay in place and outlive the handlers it
// serves. The capture is declared before the reporter because the reporter's initializer reads it.
struct Fixture {
  std::shared_ptr<FakeFailureCapture> capture = std::make_shared<FakeFailureCapture>();
  std::vector<std::string> lines;
  std::shared_ptr<QuorvelNetworkFailureReporter> reporter =
      std::make_shared<QuorvelNetworkFailureReporter>(
          capture, [this](const std::string& line) { lines.push_back(line); });
  std::vector<QuorvelNativeIMError> completions;

  QuorvelNetworkFailureReporter::Completion completion() {
    return [this](const QuorvelNativeIMError& e) { completions.push_back(e); };
  }
};

// The size check comes first because the unsigned subtraction would wrap around if the tail were
// longer than the text.
bool NetworkFailureReporterEndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(QuorvelNetworkFailureReporter, SendFailureLogsAndCapturesOnlyWhileConnected) {
  Fixture f;
  auto handler = QuorvelNetworkFailureReporter::failureHandler(
      f.reporter, quorvel_failure::kMessageSend, f.completion());

  // Before any connect: logged, not captured.
  handler(-100001);
  ASSERT_EQ(f.lines.size(), 1u);
  // A search limited to position 0 matches at the start alone. The source line number after the
  // colon is left out, so edits to the reporter do not break the test.
  EXPECT_EQ(f.lines[0].rfind("[Quorvel] QuorvelNetworkFailureReporter.cc:", 0), 0u) << f.lines[0];
  EXPECT_TRUE(NetworkFailureReporterEndsWith(
      f.lines[0], " Network failure [message_send]: Core send error=-100001"))
      << f.lines[0];
  EXPECT_TRUE(f.capture->captures.empty());

  // The handler made earlier is used again: it sees the new target because the URL is looked up in
  // the reporter on each call.
  f.reporter->setDiagnosticTargetURL(kTarget);
  handler(-100001);
  EXPECT_EQ(f.capture->captures,
            (std::vector<Capture>{{"message_send", kTarget, "Core send error=-100001"}}));
  EXPECT_EQ(f.lines.size(), 2u);

  // After disconnect: logged again, no further capture.
  f.reporter->setDiagnosticTargetURL(std::nullopt);
  handler(-100001);
  EXPECT_EQ(f.lines.size(), 3u);
  EXPECT_EQ(f.capture->captures.size(), 1u);

  // Completion does not depend on the target: three calls give three equal errors, though just one
  // was captured.
  EXPECT_EQ(f.completions,
            std::vector<QuorvelNativeIMError>(3, QuorvelNativeIMError::operationFailed(-100001)));
}

TEST(QuorvelNetworkFailureReporter, HandlersReportBeforeTheyComplete) {
  Fixture f;
  f.reporter->setDiagnosticTargetURL(kTarget);
  // The starting value 99 tells a completion that never ran from one that ran before the capture,
  // which would leave 0.
  size_t capturesAtCompletion = 99;
  auto handler = QuorvelNetworkFailureReporter::failureHandler(
      f.reporter, quorvel_failure::kImageDataSend,
      [&](const QuorvelNativeIMError&) { capturesAtCompletion = f.capture->captures.size(); });
  handler(251);
  EXPECT_EQ(capturesAtCompletion, 1u);
  EXPECT_EQ(f.capture->captures,
            (std::vector<Capture>{{"image_data_send", kTarget, "Core image send error=251"}}));
}

TEST(QuorvelNetworkFailureReporter, WeakHandlerOfAGoneBridgeOnlyCompletes) {
  Fixture f;
  f.reporter->setDiagnosticTargetURL(kTarget);
  auto weak = QuorvelNetworkFailureReporter::failureHandler(f.reporter, quorvel_failure::kVideoSend,
                                                            f.completion());
  // The video kind holds its reporter weakly, so this drops the last owner and the reporter is
  // destroyed before the handler runs.
  f.reporter.reset();

  weak(-100001);
  EXPECT_TRUE(f.lines.empty());
  EXPECT_TRUE(f.capture->captures.empty());
  EXPECT_EQ(f.completions,
            std::vector<QuorvelNativeIMError>{QuorvelNativeIMError::operationFailed(-100001)});
}

TEST(QuorvelNetworkFailureReporter, StrongHandlerKeepsItsReporter) {
  Fixture f;
  f.reporter->setDiagnosticTargetURL(kTarget);
  auto strong = QuorvelNetworkFailureReporter::failureHandler(
      f.reporter, quorvel_failure::kLinkSend, f.completion());
  // The link kind's handler owns a share of the reporter, so the target set above survives this
  // reset and the failure is still captured.
  f.reporter.reset();

  strong(-2);
  EXPECT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.capture->captures,
            (std::vector<Capture>{{"link_send", kTarget, "Core link send error=-2"}}));
  EXPECT_EQ(f.completions,
            std::vector<QuorvelNativeIMError>{QuorvelNativeIMError::operationFailed(-2)});
}

TEST(QuorvelNetworkFailureReporter, ConnectFailuresAreReportedWithoutCompletion) {
  Fixture f;
  f.reporter->setDiagnosticTargetURL(kTarget);
  // The start message is passed whole, while the reconnect message below is joined from its prefix
  // and code: "Core long-link status=" and -4 give "Core long-link status=-4".
  f.reporter->reportNetworkFailure(quorvel_failure::kConnect.key,
                                   quorvel_failure::kConnectStartMessage);
  f.reporter->reportNetworkFailure(
      quorvel_failure::kReconnect.key,
      QuorvelNetworkFailureReporter::failureMessage(quorvel_failure::kReconnect.prefix, -4));
  EXPECT_EQ(f.capture->captures,
            (std::vector<Capture>{
                {"core_connect", kTarget, "Core failed to start the long-link"},
                {"core_reconnect", kTarget, "Core long-link status=-4"},
            }));
}

TEST(QuorvelNetworkFailureReporter, DefaultWriterReachesTheCoreLog) {
  LogCapture log;
  auto capture = std::make_shared<FakeFailureCapture>();
  // No writer is passed, so the default one is used and the line has to be looked for in the core
  // log.
  QuorvelNetworkFailureReporter reporter(capture);
  // A per-cent sign in the message is written as it is.
  reporter.reportNetworkFailure("file_send", "Core file send error=%s-1");
  EXPECT_EQ(log.Count("Network failure [file_send]: Core file send error=%s-1"), 1u);
  // This reporter never got a target URL, so the failure is logged without a capture.
  EXPECT_TRUE(capture->captures.empty());
}

}  // namespace
