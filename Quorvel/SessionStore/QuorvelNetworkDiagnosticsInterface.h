// What the session store asks of the shared network diagnosis.
#ifndef QUORVEL_SESSIONSTORE_QUORVELNETWORKDIAGNOSTICSINTERFACE_H_
#define QUORVEL_SESSIONSTORE_QUORVELNETWORKDIAGNOSTICSINTERFACE_H_

#include <string>

class QuorvelNetworkDiagnosticsInterface {
 public:
  virtual ~QuorvelNetworkDiagnosticsInterface() = default;

  // Starts a diagnosis of the URL's host and port under |reason|; nothing
  // for a URL without a host.
  virtual void captureFailure(const std::string& reason, const std::string& targetURL,
                              const std::string& errorMessage) = 0;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELNETWORKDIAGNOSTICSINTERFACE_H_
