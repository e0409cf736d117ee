// What the session store asks of the network service: the device's client
// id, the clock offset the IM login measured, and the encrypted log and the
// crash report (class methods of the real service, behind the same object
// here so that tests can stand in for them).
#ifndef QUORVEL_SESSIONSTORE_QUORVELNETWORKSERVICEINTERFACE_H_
#define QUORVEL_SESSIONSTORE_QUORVELNETWORKSERVICEINTERFACE_H_

#include <cstdint>
#include <optional>
#include <string>

class QuorvelNetworkServiceInterface {
 public:
  virtual ~QuorvelNetworkServiceInterface() = default;

  // The vendor identifier as UUID text; none when the platform gives none.
  virtual std::optional<std::string> clientId() = 0;
  // Server clock minus device clock in milliseconds; 0 before an IM login.
  virtual int64_t serverDeltaTime() = 0;

  // One info line of the encrypted log (an empty text is ignored).
  virtual void writeLogMessage(const std::string& message) = 0;
  // Writes out the lines the log still holds; nothing when it is not started.
  virtual void flushLog() = 0;
  // ".../Application Support/Quorvel/Diagnostics/QuorvelCrashReport.crash"
  virtual std::string pendingCrashReportPath() = 0;
  virtual void clearPendingCrashReport() = 0;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELNETWORKSERVICEINTERFACE_H_
