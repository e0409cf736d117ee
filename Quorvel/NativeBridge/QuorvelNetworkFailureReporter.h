// Reports failed IM operations of the native bridge: one log line each, and,
// while a connection target is known (between a connect that passed its route
// check and the next disconnect), a capture for the network diagnosis. Lives
// on the main thread with the bridge that owns it.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNETWORKFAILUREREPORTER_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNETWORKFAILUREREPORTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/NativeBridge/QuorvelFailureCapture.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMError.h"
#include "Quorvel/NativeBridge/QuorvelNetworkFailureKind.h"

class QuorvelNetworkFailureReporter {
 public:
  // Takes a whole composed log line.
  using LogWriter = std::function<void(const std::string& line)>;
  using Completion = std::function<void(const QuorvelNativeIMError& error)>;

  // Writes one info record through the core's log front end.
  static void writeToCoreLog(const std::string& line);

  QuorvelNetworkFailureReporter(std::shared_ptr<QuorvelFailureCapture> capture,
                                LogWriter writeLog = &writeToCoreLog);

  // The "tcp" URL of the IM server while a session is connecting or
  // connected; none otherwise, and then failures are only logged.
  void setDiagnosticTargetURL(std::optional<std::string> url) { targetURL_ = std::move(url); }
  const std::optional<std::string>& diagnosticTargetURL() const { return targetURL_; }

  void reportNetworkFailure(const std::string& key, const std::string& message);

  // The message prefix followed by |code| in decimal.
  static std::string failureMessage(const char* prefix, int64_t code);

  // The error block of an operation of |kind|: reports the code, then
  // completes with it. A handler that holds its reporter weakly and outlives
  // it reports nothing but still completes.
  static std::function<void(int32_t code)> failureHandler(
      const std::shared_ptr<QuorvelNetworkFailureReporter>& reporter,
      const QuorvelNetworkFailureKind& kind, Completion completion);

 private:
  std::shared_ptr<QuorvelFailureCapture> capture_;
  LogWriter writeLog_;
  std::optional<std::string> targetURL_;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNETWORKFAILUREREPORTER_H_
