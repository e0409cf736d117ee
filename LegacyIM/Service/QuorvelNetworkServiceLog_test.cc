// The log service over the core's encrypted log, and the crash reporter in
// child processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "core/log/log_block_reader.h"
#include "core/log/log_test_keys.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// Lets |thrower|'s exception escape, as one nobody catches does.
void Uncaught(void (*thrower)()) noexcept { thrower(); }
void ThrowRuntimeError() { throw std::runtime_error("the disk is on fire"); }
void ThrowInt() { throw 42; }

// Binary mode matters because the log blocks are raw bytes. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the log service against a temporary home and a key pair made for the test. The service is
// used through static calls, so its started or stopped state outlives a single test.
class LogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keys_.ok);
    ASSERT_FALSE(home_.path().empty());
  }
  // Stops the log even when a test left early through a failed ASSERT, so the next test does not
  // start with a log already open.
  void TearDown() override { QuorvelNetworkService::stopLog(); }

  // Every line of every log file, decoded with the reader's private key.
  std::string DecodedLog() {
    std::string text;
    const std::string folder = home_.path() + "/Documents/log";
    // The iterator gives files in no fixed order, and it throws when the folder does not exist.
    // Callers therefore count occurrences in the joined text and do not rely on positions across
    // files.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".qlog") continue;
      const std::string bytes = ReadAll(entry.path().string());
      // The reader is given a pointer into |bytes|, so that string has to stay alive and unchanged
      // until the loop below is done.
      LogBlockReader reader(bytes.data(), bytes.size());
      // Each file gets a decoder of its own, and that one decoder takes all blocks of the file in
      // order.
      LogBlockDecoder decoder(keys_.private_key);
      LogBlockView block;
      while (reader.Next(&block)) {
        EXPECT_EQ(decoder.Decode(block, &text), LogBlockStatus::kOk);
      }
    }
    return text;
  }
  static size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moving on by one character, not by the length of |part|, also counts overlapping matches:
    // "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // Declaration order matters here: the two environment overrides read |home_| and |keys_| while
  // they are constructed.
  TestLogKeys keys_;
  qtest::TempDir home_{"log_service"};
  qtest::ScopedEnv home_env_{"QUORVEL_HOME", home_.path()};
  qtest::ScopedEnv key_env_{"QUORVEL_LOG_PUBLIC_KEY", keys_.public_hex};
};

TEST_F(LogServiceTest, ALineIsWrittenAsItIsAndTheDecoderReadsItBack) {
  QuorvelNetworkService::writeLogMessage("");
  EXPECT_FALSE(QuorvelNetworkService::isLogStarted()) << "an empty line opened the log";

  QuorvelNetworkService::startLog();
  // The second start must change nothing. The count of opening lines at the end of the test would
  // be 3 if it opened the log again.
  QuorvelNetworkService::startLog();
  // The percent signs show that the message is taken as text. Used as a format string, "%d" and
  // "%s" would read arguments that were never passed.
  QuorvelNetworkService::writeLogMessage("[Quorvel] Chat.cc:12 100% sure: %d %s");
  QuorvelNetworkService::flushLog();
  QuorvelNetworkService::stopLog();
  EXPECT_FALSE(QuorvelNetworkService::isLogStarted());
  // The first line after a stop opens the log again.
  QuorvelNetworkService::writeLogMessage("after the stop");
  EXPECT_TRUE(QuorvelNetworkService::isLogStarted());
  QuorvelNetworkService::stopLog();

  const std::string text = DecodedLog();
  EXPECT_EQ(Occurrences(text, "[Quorvel] Chat.cc:12 100% sure: %d %s"), 1u) << text;
  EXPECT_EQ(Occurrences(text, "after the stop"), 1u);
  // One opening line comes from the pair of startLog calls, the other from the write that opened
  // the log again after the stop.
  EXPECT_EQ(Occurrences(text, "Quorvel Qlog initialized; encrypted=1, prefix=Quorvel"), 2u);
}

// Each crash happens in the child process of an EXPECT_EXIT. The child inherits QUORVEL_HOME, so
// the parent can read the report it left, while handlers installed in the child never reach the
// test process.
class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    QuorvelNetworkService::clearPendingCrashReport();
  }
  std::string ReportPath() const {
    return home_.path() + "/Library/Application Support/Quorvel/Diagnostics/" +
           "QuorvelCrashReport.crash";
  }
  // The report's mode bits, or -1 without a report.
  int ReportMode() const {
    struct stat st;
    if (::stat(ReportPath().c_str(), &st) != 0) return -1;
    // The mask drops the file type bits that st_mode also holds, so the result can be compared
    // with plain permissions such as 0600.
    return static_cast<int>(st.st_mode & 0777);
  }

  qtest::TempDir home_{"crash_reporter"};
  qtest::ScopedEnv home_env_{"QUORVEL_HOME", home_.path()};
};

TEST_F(CrashReporterTest, TheReportPathIsThereWithoutAReportAndClearingNothingIsFine) {
  EXPECT_EQ(QuorvelNetworkService::pendingCrashReportPath(), ReportPath());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(ReportPath()).parent_path()));
  QuorvelNetworkService::clearPendingCrashReport();
  EXPECT_EQ(ReportMode(), -1);
}

TEST_F(CrashReporterTest, AFatalSignalLeavesItsReportAndStillKillsTheProcess) {
  // Planted by the parent before the child starts. The exact comparison below then shows that a
  // new report replaces the old text and is not appended to it.
  ASSERT_TRUE(qtest::WriteFileText(ReportPath(), "an earlier report"));
  // KilledBySignal needs death by the signal itself. A handler that wrote the report and then
  // called exit would fail here.
  EXPECT_EXIT(
      {
        QuorvelNetworkService::installCrashReporter();
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(qtest::ReadFileText(ReportPath()), "Quorvel fatal signal: 11\n");
  EXPECT_EQ(ReportMode(), 0600);
}

TEST_F(CrashReporterTest, AnUncaughtExceptionLeavesItsNameReasonAndStack) {
  // The exception leaves a noexcept function, so the runtime calls std::terminate, and the process
  // ends by SIGABRT and not by an exit code.
  EXPECT_EXIT(
      {
        QuorvelNetworkService::installCrashReporter();
        Uncaught(&ThrowRuntimeError);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const std::string report = qtest::ReadFileText(ReportPath());
  // rfind with position 0 can match only at the very start, so this is a "starts with" check. The
  // stack after the header differs from run to run and cannot be compared.
  EXPECT_EQ(report.rfind("Quorvel uncaught exception\nname=std::runtime_error\n"
                         "reason=the disk is on fire\ncallStack=\n",
                         0),
            0u)
      << report;
  // The header matched above is 27 + 24 + 27 + 11 = 89 bytes long, so a size over 90 means that
  // stack text follows it.
  EXPECT_GT(report.size(), 90u) << "no call stack";
  EXPECT_EQ(ReportMode(), 0600);

  // An int carries no what() text, so the report falls back to a fixed reason. The report of the
  // first child is still on disk, and matching at position 0 shows that it was overwritten.
  EXPECT_EXIT(
      {
        QuorvelNetworkService::installCrashReporter();
        Uncaught(&ThrowInt);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(qtest::ReadFileText(ReportPath())
                .rfind("Quorvel uncaught exception\nname=int\n"
                       "reason=UnknownReason\n",
                       0),
            0u);
}

TEST_F(CrashReporterTest, ACleanExitLeavesNoReport) {
  EXPECT_EXIT(
      {
        QuorvelNetworkService::installCrashReporter();
        // Without the exit handlers, which the leak checker would run in the child.
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // SetUp removed any earlier report, so -1 means that installing the reporter did not create the
  // file by itself.
  EXPECT_EQ(ReportMode(), -1);
}

}  // namespace
