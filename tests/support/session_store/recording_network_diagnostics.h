// A network diagnosis that records the failures it is asked to capture.
#ifndef TESTS_SUPPORT_SESSION_STORE_RECORDING_NETWORK_DIAGNOSTICS_H_
#define TESTS_SUPPORT_SESSION_STORE_RECORDING_NETWORK_DIAGNOSTICS_H_

#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelNetworkDiagnosticsInterface.h"

// Keeps each reported failure in captures, in call order and without running any diagnosis, so a
// test can compare the list with what it expects.
class RecordingNetworkDiagnostics : public QuorvelNetworkDiagnosticsInterface {
 public:
  struct Capture {
    std::string reason;
    std::string targetURL;
    std::string errorMessage;
    // Compares all three strings, so captures can be checked whole with ==; two that differ only
    // in errorMessage are unequal.
    bool operator==(const Capture&) const = default;
  };

  void captureFailure(const std::string& reason, const std::string& targetURL,
                      const std::string& errorMessage) override {
    captures.push_back({reason, targetURL, errorMessage});
  }

  std::vector<Capture> captures;
};

#endif  // TESTS_SUPPORT_SESSION_STORE_RECORDING_NETWORK_DIAGNOSTICS_H_
