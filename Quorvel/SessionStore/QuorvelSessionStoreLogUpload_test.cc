/*
 * Checks the log upload and the listing of log files against real files in a temporary home
 * folder, a virtual clock and an API client that records requests. An upload starts as a
 * main-actor task and stops at its request until the test answers it by hand, so the state can be
 * checked before and after the answer. The cases follow the ways an upload can end: success, a
 * failed request, a logout meanwhile, too large a file, no login. The last test covers the choice
 * of files by age.
 */
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "gtest/gtest.h"
#include "platform/foundation/device_facts.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/store_on_virtual_clock.h"
#include "tests/support/temp_dir.h"

namespace {

// An encrypted log file's bytes: a block marker and enough body.
std::string QlogBytes(size_t size = 200) {
  std::string bytes(size, 'x');
  bytes[0] = 0x06;
  return bytes;
}

class LogUploadTest : public StoreOnVirtualClockTest {
 protected:
  // root_ is declared before home_, so the folder's path is there when the variable is set from
  // it, and home_ is destroyed first.
  LogUploadTest() : root_("quorvel_logupload"), home_("QUORVEL_HOME", root_.path()) {
    std::filesystem::create_directories(logFolder());
  }

  std::string logFolder() const { return root_.path() + "/Documents/log"; }

  // Fills the descriptor by hand instead of through the collector; modifiedAt is left alone, as
  // the upload does not look at it.
  QuorvelLogFileDescriptor writeLog(const std::string& name, const std::string& bytes) {
    const std::string path = logFolder() + "/" + name;
    EXPECT_TRUE(qtest::WriteFileText(path, bytes));
    QuorvelLogFileDescriptor file;
    file.fileName = name;
    file.displayName = name;
    file.mimeType = "application/octet-stream";
    file.size = static_cast<int64_t>(bytes.size());
    file.url = path;
    return file;
  }

  // For uploads that end without a request: gives the outcome after one run, or nothing if the
  // upload is still waiting.
  std::optional<QuorvelLogUploadState> upload(const QuorvelLogFileDescriptor& file) {
    // Shared with the task, which may outlive this call.
    auto out = std::make_shared<std::optional<QuorvelLogUploadState>>();
    platform::dispatch::StartMainActorTask([this, out, file]() -> platform::dispatch::Async<void> {
      QuorvelLogFileDescriptor chosen = file;
      *out = co_await store().uploadClientLog(std::move(chosen));
    });
    run();
    return *out;
  }
  // Sets |file|'s modification time to |ago| before the store's wall clock.
  void age(const QuorvelLogFileDescriptor& file, std::chrono::hours ago) {
    // The store's cutoff comes from the same clock, so the ages hold whatever the real time is.
    const auto when = clock_.WallNow() - ago;
    std::filesystem::last_write_time(file.url, std::chrono::file_clock::from_sys(when));
  }

  qtest::TempDir root_;
  qtest::ScopedEnv home_;
};

TEST_F(LogUploadTest, WithACrashReportTwoFilesGoAndTheReportIsClearedOnSuccess) {
  RecordingAPIClient& client = signIn();
  deps_.appShell.crashReport =
      QuorvelLogUploadFile{"crash.crash", "crash.crash", "text/plain", "x"};
  QuorvelLogFileDescriptor file = writeLog("2026-12-16.qlog", QlogBytes());
  auto out = std::make_shared<std::optional<QuorvelLogUploadState>>();
  platform::dispatch::StartMainActorTask([this, out, file]() -> platform::dispatch::Async<void> {
    QuorvelLogFileDescriptor chosen = file;
    *out = co_await store().uploadClientLog(std::move(chosen));
  });
  run();
  // The request has no answer yet: the coroutine is suspended in its wait, having flushed the log
  // and shown the uploading state.
  EXPECT_EQ(store().logUploadState.get(), QuorvelLogUploadState::uploading("2026-12-16.qlog"));
  EXPECT_EQ(deps_.network.log.count("flushLog"), 1u);
  const RecordedCall& sent = *client.log.last("uploadLogs");
  const auto& files = sent.arg<std::vector<QuorvelLogUploadFile>>(0);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].displayName, "2026-12-16.qlog");
  EXPECT_EQ(files[1].fileName, "crash.crash");
  EXPECT_EQ(sent.arg<int64_t>(1), 1);
  EXPECT_EQ(sent.arg<std::string>(2), "ios");
  EXPECT_EQ(sent.arg<std::string>(3), "1.2.3");
  // This system described; the platform and framework the server files by kept.
  EXPECT_EQ(sent.arg<std::string>(4),
            platform::foundation::SystemName() + " 17.4; " + platform::foundation::DeviceModel());
  EXPECT_EQ(sent.arg<std::string>(4).find("iOS"), std::string::npos);
  EXPECT_EQ(sent.arg<std::string>(5), "用户主动选择 Qlog，附带上次崩溃报告");
  // The report is not cleared when the request goes out but when its success comes back, so a
  // failed upload leaves it pending.
  EXPECT_EQ(deps_.network.log.count("clearPendingCrashReport"), 0u);

  client.log.last("uploadLogs")->succeed(std::any(QuorvelLogUploadResponse{}));
  run();
  EXPECT_EQ(*out, QuorvelLogUploadState::succeeded("2026-12-16.qlog"));
  EXPECT_EQ(store().logUploadState.get(), **out);
  EXPECT_EQ(deps_.network.log.count("clearPendingCrashReport"), 1u);
}

TEST_F(LogUploadTest, AFailedRequestKeepsTheCrashReportAndOneFileGoesWithTheShortReason) {
  RecordingAPIClient& client = signIn();
  // No crash report is set, so one file goes and the reason is the short one.
  QuorvelLogFileDescriptor file = writeLog("a.qlog", QlogBytes());
  auto out = std::make_shared<std::optional<QuorvelLogUploadState>>();
  platform::dispatch::StartMainActorTask([this, out, file]() -> platform::dispatch::Async<void> {
    QuorvelLogFileDescriptor chosen = file;
    *out = co_await store().uploadClientLog(std::move(chosen));
  });
  run();
  EXPECT_EQ(client.log.last("uploadLogs")->arg<std::string>(5), "用户主动选择 Qlog");
  client.log.last("uploadLogs")->failWith(std::any(QuorvelClientError::transport("offline")));
  run();
  ASSERT_TRUE(*out);
  EXPECT_EQ((*out)->kind, QuorvelLogUploadState::Case::failed);
  EXPECT_EQ(deps_.network.log.count("clearPendingCrashReport"), 0u);
  EXPECT_TRUE(deps_.network.loggedContaining("Client log upload failed: "));
}

TEST_F(LogUploadTest, AnUploadThatEndsAfterLogoutShowsNothingToTheNextUser) {
  RecordingAPIClient& client = signIn("u1");
  QuorvelLogFileDescriptor file = writeLog("a.qlog", QlogBytes());
  auto out = std::make_shared<std::optional<QuorvelLogUploadState>>();
  platform::dispatch::StartMainActorTask([this, out, file]() -> platform::dispatch::Async<void> {
    QuorvelLogFileDescriptor chosen = file;
    *out = co_await store().uploadClientLog(std::move(chosen));
  });
  run();
  RecordedCall* sent = client.log.last("uploadLogs");
  ASSERT_NE(sent, nullptr);
  // Logging out with the request open resets the state to idle and ends the session the upload
  // remembered.
  store().logout();
  EXPECT_EQ(store().logUploadState.get(), QuorvelLogUploadState::idle());
  // A second login makes the store logged in again, so a plain login check would let the old
  // failure through; the session comparison is what stops it.
  signIn("u2");
  sent->failWith(std::any(QuorvelClientError::transport("offline")));
  run();
  EXPECT_EQ(store().logUploadState.get(), QuorvelLogUploadState::idle());
}

TEST_F(LogUploadTest, AFileOverEightMebibytesEndsBeforeAnyRequest) {
  RecordingAPIClient& client = signIn();
  // 9 MiB is 9437184 bytes against a limit of 8388608. Reading the file fails, so the method goes
  // straight to its failure tail.
  QuorvelLogFileDescriptor file = writeLog("big.qlog", QlogBytes(9 * 1024 * 1024));
  std::optional<QuorvelLogUploadState> state = upload(file);
  EXPECT_EQ(state, QuorvelLogUploadState::failed("日志文件过大：big.qlog"));
  EXPECT_EQ(client.log.count("uploadLogs"), 0u);
}

TEST_F(LogUploadTest, LoggedOutItFailsAndLeavesTheErrorMessage) {
  // The login check returns before the error message is cleared, and it posts once, with no
  // uploading state first.
  store().errorMessage.set("earlier");
  std::optional<QuorvelLogUploadState> state = upload(writeLog("a.qlog", QlogBytes()));
  EXPECT_EQ(state, QuorvelLogUploadState::failed("请先登录后再上传日志"));
  EXPECT_EQ(store().errorMessage.get(), "earlier");
  EXPECT_EQ(posts_, 1);
}

TEST_F(LogUploadTest, CollectingKeepsTheFilesOfThePeriodAndNoneForLessThanADay) {
  // Ages of 1 and 72 hours: a period of 2 days reaches back about 48 hours and takes the first
  // file, while 7 days takes both.
  age(writeLog("2026-12-16.qlog", QlogBytes()), std::chrono::hours(1));
  age(writeLog("2026-12-13.qlog", QlogBytes()), std::chrono::hours(3 * 24));
  EXPECT_TRUE(store().collectLogFiles(0).value->empty());
  EXPECT_TRUE(store().collectLogFiles(-3).value->empty());

  auto names = [](const std::vector<QuorvelLogFileDescriptor>& files) {
    std::vector<std::string> out;
    for (const QuorvelLogFileDescriptor& file : files) out.push_back(file.displayName);
    return out;
  };
  EXPECT_EQ(names(*store().collectLogFiles(2).value),
            (std::vector<std::string>{"2026-12-16.qlog"}));
  // The filter keeps the collector's order, here the newer file first.
  EXPECT_EQ(names(*store().collectLogFiles(7).value),
            (std::vector<std::string>{"2026-12-16.qlog", "2026-12-13.qlog"}));
  EXPECT_EQ(store().logDirectories(), (std::vector<std::string>{logFolder()}));
}

}  // namespace
