/*
 * Turns a failure code into a log line, a diagnosis capture when possible, and a completion call.
 * The closure from failureHandler joins the kind's prefix and the code, passes the message to
 * reportNetworkFailure, then completes. The target URL is read when the failure arrives, so one
 * handler may capture on one call and not on the next.
 */
#include "Quorvel/NativeBridge/QuorvelNetworkFailureReporter.h"

#include <utility>

#include "core/log/qlogger.h"

namespace {

// The app layer's lines name their source: "[Quorvel] file:line message".
std::string composeLine(const char* file, int line, const std::string& message) {
  return std::string("[Quorvel] ") + LogFileBaseName(file) + ":" + std::to_string(line) + " " +
         message;
}

}  // namespace

void QuorvelNetworkFailureReporter::writeToCoreLog(const std::string& line) {
  if (line.empty()) return;
  qinfo("") << line;
}

QuorvelNetworkFailureReporter::QuorvelNetworkFailureReporter(
    std::shared_ptr<QuorvelFailureCapture> capture, LogWriter writeLog)
    : capture_(std::move(capture)), writeLog_(std::move(writeLog)) {}

void QuorvelNetworkFailureReporter::reportNetworkFailure(const std::string& key,
                                                         const std::string& message) {
  if (writeLog_) {
    writeLog_(composeLine(__FILE__, __LINE__, "Network failure [" + key + "]: " + message));
  }
  // The line is already logged by now, so a missing target or capture object skips just the
  // diagnosis.
  if (!targetURL_ || !capture_) return;
  capture_->captureFailureWithReason(key, *targetURL_, message);
}

std::string QuorvelNetworkFailureReporter::failureMessage(const char* prefix, int64_t code) {
  return std::string(prefix) + std::to_string(code);
}

std::function<void(int32_t)> QuorvelNetworkFailureReporter::failureHandler(
    const std::shared_ptr<QuorvelNetworkFailureReporter>& reporter,
    const QuorvelNetworkFailureKind& kind, Completion completion) {
  auto finish = [kind, completion = std::move(completion)](QuorvelNetworkFailureReporter* r,
                                                           int32_t code) {
    // A null reporter or an empty completion skips its own step without stopping the other.
    if (r) r->reportNetworkFailure(kind.key, failureMessage(kind.prefix, code));
    if (completion) completion(QuorvelNativeIMError::operationFailed(code));
  };
  if (kind.holdsBridgeWeakly) {
    return [weak = std::weak_ptr<QuorvelNetworkFailureReporter>(reporter),
            finish = std::move(finish)](int32_t code) {
      // The locked pointer keeps the reporter alive until finish returns, or is null once the
      // reporter is gone.
      auto strong = weak.lock();
      finish(strong.get(), code);
    };
  }
  return [reporter, finish = std::move(finish)](int32_t code) { finish(reporter.get(), code); };
}
