// A network service that records every call and keeps the log lines it is
// given.
#ifndef TESTS_SUPPORT_SESSION_STORE_RECORDING_NETWORK_SERVICE_H_
#define TESTS_SUPPORT_SESSION_STORE_RECORDING_NETWORK_SERVICE_H_

#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelNetworkServiceInterface.h"
#include "tests/support/session_store/recorded_call.h"

class RecordingNetworkService : public QuorvelNetworkServiceInterface {
 public:
  std::optional<std::string> clientIdValue = "00000000-0000-4000-8000-000000000000";
  int64_t serverDeltaTimeValue = 0;
  std::string crashReportPath;
  // Non-empty lines given to writeLogMessage, in order.
  std::vector<std::string> logLines;

  CallLog log;

  // Whether a line holding |text| was written.
  bool loggedContaining(const std::string& text) const {
    for (const std::string& line : logLines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::optional<std::string> clientId() override {
    log.add("clientId");
    return clientIdValue;
  }
  int64_t serverDeltaTime() override {
    log.add("serverDeltaTime");
    return serverDeltaTimeValue;
  }
  void writeLogMessage(const std::string& message) override {
    log.add("writeLogMessage", {message});
    if (!message.empty()) logLines.push_back(message);
  }
  void flushLog() override { log.add("flushLog"); }
  std::string pendingCrashReportPath() override {
    log.add("pendingCrashReportPath");
    return crashReportPath;
  }
  void clearPendingCrashReport() override { log.add("clearPendingCrashReport"); }
};

#endif  // TESTS_SUPPORT_SESSION_STORE_RECORDING_NETWORK_SERVICE_H_
