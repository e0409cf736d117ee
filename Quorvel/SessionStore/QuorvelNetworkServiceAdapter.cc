/*
 * Turns a missing service or an empty client id into no value, and keeps empty texts out of the
 * log.
 */
#include "Quorvel/SessionStore/QuorvelNetworkServiceAdapter.h"

std::optional<std::string> QuorvelNetworkServiceAdapter::clientId() {
  if (!service_) return std::nullopt;
  std::string id = service_->clientId();
  if (id.empty()) return std::nullopt;
  return id;
}

void QuorvelNetworkServiceAdapter::writeLogMessage(const std::string& message) {
  if (message.empty()) return;
  QuorvelNetworkService::writeLogMessage(message);
}
