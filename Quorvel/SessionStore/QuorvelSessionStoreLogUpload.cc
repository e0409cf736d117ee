// Sending a chosen encrypted log file, with the last run's crash report, to
// the product's service for analysis.
#include <time.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelLogCollector.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/device_facts.h"

namespace {

// The server files uploads by these two: they stay what it knows this
// client by. The system description only describes, so it names this one.
constexpr int64_t kUploadPlatform = 1;
constexpr char kUploadAppFramework[] = "ios";
constexpr char kReasonOneFile[] = "用户主动选择 Qlog";
constexpr char kReasonWithCrashReport[] = "用户主动选择 Qlog，附带上次崩溃报告";

// |now| minus |days| calendar days in the device's time zone (the same wall
// time, whatever the daylight saving changes between); the distant past when
// the calendar cannot say.
std::chrono::system_clock::time_point CalendarDaysBefore(std::chrono::system_clock::time_point now,
                                                         int64_t days) {
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  struct tm local {};
  // The bound on |days| keeps the cast to int and the subtraction from tm_mday in range.
  if (localtime_r(&seconds, &local) == nullptr || days > 1000000) {
    return std::chrono::system_clock::time_point::min();
  }
  // The conversion to time_t gives whole seconds, so the remainder is kept aside and added back to
  // the cutoff.
  const auto fraction = now - std::chrono::system_clock::from_time_t(seconds);
  // mktime accepts a day outside the month and normalises it: on 3 March, 7 days back gives day
  // -4, which becomes 24 February in a common year.
  local.tm_mday -= static_cast<int>(days);
  // -1 lets mktime work out daylight saving for the earlier date; today's flag could move the
  // result by an hour.
  local.tm_isdst = -1;
  const time_t cutoff = mktime(&local);
  if (cutoff == static_cast<time_t>(-1)) return std::chrono::system_clock::time_point::min();
  return std::chrono::system_clock::from_time_t(cutoff) + fraction;
}

}  // namespace

std::vector<std::string> QuorvelSessionStore::logDirectories() const {
  return {platform::foundation::DocumentsDirectory() + "/log"};
}

// Lists the files modified at or after the cutoff |days| calendar days ago. Less than one day
// gives an empty list without asking the collector, and a collector failure is passed on as it
// came.
QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>>
QuorvelSessionStore::collectLogFiles(int64_t days) const {
  using Result = QuorvelLogCollectionResult<std::vector<QuorvelLogFileDescriptor>>;
  if (days < 1) return Result{std::vector<QuorvelLogFileDescriptor>{}, std::nullopt, std::nullopt};
  const auto cutoff = CalendarDaysBefore(platform::dispatch::MainQueue().clock().WallNow(), days);
  QuorvelLogCollector collector{QuorvelLogCollectionLimits::defaultLimits()};
  Result listed = collector.collect(logDirectories());
  if (!listed.ok()) return listed;
  std::vector<QuorvelLogFileDescriptor> kept;
  for (QuorvelLogFileDescriptor& file : *listed.value) {
    if (file.modifiedAt >= cutoff) kept.push_back(std::move(file));
  }
  return Result{std::move(kept), std::nullopt, std::nullopt};
}

// Runs up to the request without suspending, then waits for the answer. The outcome goes to
// logUploadState and is returned; failures of reading and of sending share the tail at the end.
platform::dispatch::Async<QuorvelLogUploadState> QuorvelSessionStore::uploadClientLog(
    QuorvelLogFileDescriptor file) {
  // An own reference, so the client outlives the wait even if the store moves on to another.
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!isLoggedIn() || !client) {
    logUploadState.set(QuorvelLogUploadState::failed("请先登录后再上传日志"));
    postStateDidChange();
    co_return logUploadState.get();
  }
  // Keeps the store alive until the coroutine ends, since the code after the wait uses its
  // members.
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  logUploadState.set(QuorvelLogUploadState::uploading(file.displayName));
  errorMessage.set(std::nullopt);
  postStateDidChange();

  QuorvelNetworkServiceInterface* network = nativeIM_->networkService();
  // Flushed before the file is read, so that entries written out now can be in the upload.
  if (network != nullptr) network->flushLog();
  QuorvelLogCollector collector{QuorvelLogCollectionLimits::defaultLimits()};
  QuorvelLogCollectionResult<QuorvelLogUploadFile> read = collector.readUploadFile(file);
  std::string failure;
  if (read.ok()) {
    std::vector<QuorvelLogUploadFile> files{*read.value};
    if (std::optional<QuorvelLogUploadFile> crash =
            deps_.appShell->pendingCrashReportAttachment()) {
      files.push_back(std::move(*crash));
    }
    const std::string version = deps_.bundle->shortVersionString().value_or("unknown");
    const std::string systemType = platform::foundation::SystemName() + " " +
                                   deviceSystemVersion() + "; " +
                                   platform::foundation::DeviceModel();
    // Two files mean that a crash report was added. The count must be read before the capture
    // below moves |files| away.
    const std::string reason = files.size() == 2 ? kReasonWithCrashReport : kReasonOneFile;
    using Result = QuorvelAPIResult<QuorvelLogUploadResponse>;
    std::function<void(std::function<void(Result)>)> start =
        [client, files = std::move(files), version, systemType, reason](auto resume) {
          client->uploadLogs(files, kUploadPlatform, kUploadAppFramework, version, systemType,
                             reason, std::move(resume));
        };
    // Taken before the wait, with no suspension since the login check, so it stands for the
    // account that asked.
    const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
    Result sent = co_await platform::dispatch::WaitFor<Result>(std::move(start));
    if (sent.ok()) {
      // Asked for again instead of reusing the pointer from before the wait. The clearing precedes
      // the session check, so it happens after a successful upload even if the account has logged
      // out.
      network = nativeIM_->networkService();
      if (network != nullptr) network->clearPendingCrashReport();
      log("Client log upload succeeded: " + file.displayName);
    }
    // The account that asked has logged out: its outcome is not shown to
    // the next one.
    if (!isCurrentSession(session)) co_return logUploadState.get();
    if (sent.ok()) {
      logUploadState.set(QuorvelLogUploadState::succeeded(file.displayName));
      postStateDidChange();
      co_return logUploadState.get();
    }
    failure = sent.error->description();
  } else {
    failure = read.errorDescription();
  }
  // A request that failed after its session ended has already returned above, so it is neither
  // logged nor shown.
  log("Client log upload failed: " + failure);
  logUploadState.set(QuorvelLogUploadState::failed(failure));
  postStateDidChange();
  co_return logUploadState.get();
}
