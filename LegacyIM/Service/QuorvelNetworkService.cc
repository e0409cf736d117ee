#include "LegacyIM/Service/QuorvelNetworkService.h"

QuorvelNetworkService& QuorvelNetworkService::sharedInstance() {
  static QuorvelNetworkService* service = new QuorvelNetworkService();
  return *service;
}

std::optional<std::string> QuorvelNetworkService::userId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_id_;
}

void QuorvelNetworkService::setUserId(std::optional<std::string> userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_id_ = std::move(userId);
}
