// The store's network service on the real QuorvelNetworkService: the device's
// client id and the clock offset come from the service object, the log and
// the crash report from its class-wide calls.
#ifndef QUORVEL_SESSIONSTORE_QUORVELNETWORKSERVICEADAPTER_H_
#define QUORVEL_SESSIONSTORE_QUORVELNETWORKSERVICEADAPTER_H_

#include <memory>
#include <optional>
#include <string>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/SessionStore/QuorvelNetworkServiceInterface.h"

class QuorvelNetworkServiceAdapter : public QuorvelNetworkServiceInterface {
 public:
  explicit QuorvelNetworkServiceAdapter(std::shared_ptr<QuorvelNetworkService> service)
      : service_(std::move(service)) {}
  const std::shared_ptr<QuorvelNetworkService>& service() const { return service_; }

  std::optional<std::string> clientId() override;
  int64_t serverDeltaTime() override { return service_ ? service_->serverDeltaTime() : 0; }
  void writeLogMessage(const std::string& message) override;
  void flushLog() override { QuorvelNetworkService::flushLog(); }
  std::string pendingCrashReportPath() override {
    return QuorvelNetworkService::pendingCrashReportPath();
  }
  void clearPendingCrashReport() override { QuorvelNetworkService::clearPendingCrashReport(); }

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELNETWORKSERVICEADAPTER_H_
