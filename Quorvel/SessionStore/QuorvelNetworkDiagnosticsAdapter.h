// The store's network diagnosis on a real QuorvelNetworkDiagnostics, by
// default the process's shared one.
#ifndef QUORVEL_SESSIONSTORE_QUORVELNETWORKDIAGNOSTICSADAPTER_H_
#define QUORVEL_SESSIONSTORE_QUORVELNETWORKDIAGNOSTICSADAPTER_H_

#include <memory>

#include "Product/Diagnostics/QuorvelNetworkDiagnostics.h"
#include "Quorvel/SessionStore/QuorvelNetworkDiagnosticsInterface.h"

// Forwards each failure unchanged to the diagnosis object, which it shares ownership of, so the
// object lives at least as long as the adapter.
class QuorvelNetworkDiagnosticsAdapter : public QuorvelNetworkDiagnosticsInterface {
 public:
  // The default argument is evaluated at each construction that passes none. A null pointer is
  // accepted.
  explicit QuorvelNetworkDiagnosticsAdapter(std::shared_ptr<QuorvelNetworkDiagnostics> diagnostics =
                                                QuorvelNetworkDiagnostics::sharedDiagnostics())
      : diagnostics_(std::move(diagnostics)) {}

  void captureFailure(const std::string& reason, const std::string& targetURL,
                      const std::string& errorMessage) override {
    // With a null diagnosis object the failure is dropped silently.
    if (diagnostics_) diagnostics_->captureFailureWithReason(reason, targetURL, errorMessage);
  }

 private:
  std::shared_ptr<QuorvelNetworkDiagnostics> diagnostics_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELNETWORKDIAGNOSTICSADAPTER_H_
