/*
 * Passes failure reports unchanged to a network diagnosis service. The default constructor
 * delegates to the other one with the shared service, so both end with the target in diagnostics_.
 */
#include "Quorvel/NativeBridge/QuorvelDiagnosticsFailureCapture.h"

#include <utility>

#include "Product/Diagnostics/QuorvelNetworkDiagnostics.h"

QuorvelDiagnosticsFailureCapture::QuorvelDiagnosticsFailureCapture()
    : QuorvelDiagnosticsFailureCapture(QuorvelNetworkDiagnostics::sharedDiagnostics()) {}

QuorvelDiagnosticsFailureCapture::QuorvelDiagnosticsFailureCapture(
    std::shared_ptr<QuorvelNetworkDiagnostics> diagnostics)
    : diagnostics_(std::move(diagnostics)) {}

void QuorvelDiagnosticsFailureCapture::captureFailureWithReason(const std::string& reason,
                                                                const std::string& targetURL,
                                                                const std::string& errorMessage) {
  // With a null service the report is dropped silently, so the caller sees no failure.
  if (diagnostics_) diagnostics_->captureFailureWithReason(reason, targetURL, errorMessage);
}
