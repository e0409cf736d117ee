// The previous run's crash report, as the app layer uses it: copied into the
// log at launch, and attached to a log upload. The crash reporter owns the
// file; nothing here writes or removes it.
#ifndef QUORVEL_APPSHELL_APPDEBUG_H_
#define QUORVEL_APPSHELL_APPDEBUG_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"

// What the crash reporter offers: where its pending report is kept, and the
// log's line writer.
struct AppDebugCrashReporter {
  std::function<std::optional<std::string>()> pendingCrashReportPath;
  std::function<void(const std::string&)> writeLogMessage;
};

// The IM client bridge's crash reporter and log.
AppDebugCrashReporter sharedCrashReporter();

// The report's bytes copied into the log line.
inline constexpr size_t kRecoveredCrashReportBytes = 65536;

// Writes the first kRecoveredCrashReportBytes of the pending report, as text,
// into the log as one line; nothing when there is no report or it is empty.
void logRecoveredCrashReport(const AppDebugCrashReporter& reporter);

// The whole pending report as an upload file; none when there is none, it
// cannot be read or it is empty.
std::optional<QuorvelLogUploadFile> pendingCrashReportAttachment(
    const AppDebugCrashReporter& reporter);

#endif  // QUORVEL_APPSHELL_APPDEBUG_H_
