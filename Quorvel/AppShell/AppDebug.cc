/*
 * Fetches the crash report left pending by an earlier run, either to write its beginning to the
 * log or to attach it whole to a log upload. Both go through ReadPendingReport() and the
 * reporter's functions; neither removes the file, so they do not depend on each other's order.
 */
#include "Quorvel/AppShell/AppDebug.h"

#include <fstream>
#include <sstream>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"

namespace {

// How the app layer names this file in its log lines.
constexpr const char* kFileID = "Quorvel/AppDebug.cc";

// No function, no path, an unreadable file and an empty file all give none, so callers never
// handle an empty report.
std::optional<std::string> ReadPendingReport(const AppDebugCrashReporter& reporter) {
  if (!reporter.pendingCrashReportPath) return std::nullopt;
  std::optional<std::string> path = reporter.pendingCrashReportPath();
  if (!path || path->empty()) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return std::nullopt;
  std::string bytes = std::move(contents).str();
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace

AppDebugCrashReporter sharedCrashReporter() {
  AppDebugCrashReporter reporter;
  reporter.pendingCrashReportPath = []() -> std::optional<std::string> {
    std::string path = QuorvelNetworkService::pendingCrashReportPath();
    if (path.empty()) return std::nullopt;
    return path;
  };
  reporter.writeLogMessage = [](const std::string& text) {
    QuorvelNetworkService::writeLogMessage(text);
  };
  return reporter;
}

void logRecoveredCrashReport(const AppDebugCrashReporter& reporter) {
  std::optional<std::string> report = ReadPendingReport(reporter);
  if (!report || !reporter.writeLogMessage) return;
  // The cut is by bytes and may split a UTF-8 character, hence the lossy decoding. A shorter
  // report is taken whole.
  std::string text =
      QuorvelDecodeUTF8Lossy(std::string_view(*report).substr(0, kRecoveredCrashReportBytes));
  reporter.writeLogMessage(std::string("[Quorvel] ") + kFileID + ":" + std::to_string(__LINE__) +
                           " Recovered previous crash report:\n" + text);
}

std::optional<QuorvelLogUploadFile> pendingCrashReportAttachment(
    const AppDebugCrashReporter& reporter) {
  std::optional<std::string> report = ReadPendingReport(reporter);
  if (!report) return std::nullopt;
  return QuorvelLogUploadFile("QuorvelCrashReport.crash", "QuorvelCrashReport.crash", "text/plain",
                              std::move(*report));
}
