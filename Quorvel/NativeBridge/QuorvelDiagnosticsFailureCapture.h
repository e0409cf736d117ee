// The failure capture of the app: the network diagnosis service itself.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELDIAGNOSTICSFAILURECAPTURE_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELDIAGNOSTICSFAILURECAPTURE_H_

#include <memory>
#include <string>

#include "Quorvel/NativeBridge/QuorvelFailureCapture.h"

// Declared, not included: a shared_ptr member needs no complete type here, and the .cc includes
// the full class.
class QuorvelNetworkDiagnostics;

class QuorvelDiagnosticsFailureCapture : public QuorvelFailureCapture {
 public:
  // The process-wide diagnosis.
  QuorvelDiagnosticsFailureCapture();
  // Lets a test pass a diagnosis of its own. Null is accepted and turns reports into no-ops.
  explicit QuorvelDiagnosticsFailureCapture(std::shared_ptr<QuorvelNetworkDiagnostics> diagnostics);

  void captureFailureWithReason(const std::string& reason, const std::string& targetURL,
                                const std::string& errorMessage) override;

 private:
  // Shared ownership: the diagnosis lives at least as long as this object.
  std::shared_ptr<QuorvelNetworkDiagnostics> diagnostics_;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELDIAGNOSTICSFAILURECAPTURE_H_
