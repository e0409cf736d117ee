// App shell services that record what the store asks of them.
#ifndef TESTS_SUPPORT_SESSION_STORE_RECORDING_APP_SHELL_H_
#define TESTS_SUPPORT_SESSION_STORE_RECORDING_APP_SHELL_H_

#include <map>
#include <string>

#include "Quorvel/SessionStore/QuorvelAppShellInterface.h"
#include "tests/support/session_store/recorded_call.h"

// The public fields are the answers a test prepares, and each override logs its call before it
// uses them. Answers come back at once, except for link previews, which wait until the test
// completes the recorded call.
class RecordingAppShell : public QuorvelAppShellInterface {
 public:
  std::string apiBaseURL;
  std::map<std::string, QuorvelQuietHours> quietHoursByAccount;
  std::optional<QuorvelLogUploadFile> crashReport;
  int imageCacheClears = 0;
  int mediaCacheClears = 0;

  CallLog log;

  std::string apiBaseURLString() override {
    log.add("apiBaseURLString");
    return apiBaseURL;
  }
  QuorvelQuietHours quietHours(const std::string& account) override {
    log.add("quietHours", {account});
    auto it = quietHoursByAccount.find(account);
    // An unknown account gets default quiet hours, and the lookup adds no entry for it.
    return it == quietHoursByAccount.end() ? QuorvelQuietHours{} : it->second;
  }
  void setQuietHours(const QuorvelQuietHours& hours, const std::string& account) override {
    log.add("setQuietHours", {hours, account});
    // An empty account is logged but not stored.
    if (!account.empty()) quietHoursByAccount[account] = hours;
  }
  void clearImageCache() override {
    log.add("clearImageCache");
    // Counted apart from the log, so the number survives log.clear().
    ++imageCacheClears;
  }
  void clearMediaCache() override {
    log.add("clearMediaCache");
    ++mediaCacheClears;
  }
  // succeed takes QuorvelLinkPreview.
  void loadLinkPreview(const std::string& url,
                       std::function<void(QuorvelLinkPreview)> completion) override {
    RecordedCall& call = log.add("loadLinkPreview", {url});
    // The callback has no error path, so fail and failWith stay empty for this call.
    call.succeed = [completion](std::any preview) {
      completion(std::any_cast<QuorvelLinkPreview>(std::move(preview)));
    };
  }
  std::optional<QuorvelLogUploadFile> pendingCrashReportAttachment() override {
    log.add("pendingCrashReportAttachment");
    // The report stays set after being handed out; asking twice returns it twice.
    return crashReport;
  }
};

#endif  // TESTS_SUPPORT_SESSION_STORE_RECORDING_APP_SHELL_H_
