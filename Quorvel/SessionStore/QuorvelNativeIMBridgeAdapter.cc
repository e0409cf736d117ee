/*
 * Installs the store's event closures on the bridge and wraps the bridge's two services in the
 * store's interfaces. Each setter overwrites the closure set before it, so an event has one
 * listener at a time. The service getters build a wrapper on first use and reuse it while the
 * bridge returns the same service.
 */
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

#include <utility>

void QuorvelNativeIMBridgeAdapter::setOnStatusChange(std::function<void(int64_t)> closure) {
  bridge_->onStatusChange = std::move(closure);
}

void QuorvelNativeIMBridgeAdapter::setOnDataChanged(std::function<void()> closure) {
  bridge_->onDataChanged = std::move(closure);
}

void QuorvelNativeIMBridgeAdapter::setOnMessagesReceived(
    std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> closure) {
  bridge_->onMessagesReceived = std::move(closure);
}

void QuorvelNativeIMBridgeAdapter::setOnMessageRecalled(std::function<void(int64_t)> closure) {
  bridge_->onMessageRecalled = std::move(closure);
}

void QuorvelNativeIMBridgeAdapter::setOnMessageDeleted(std::function<void(int64_t)> closure) {
  bridge_->onMessageDeleted = std::move(closure);
}

void QuorvelNativeIMBridgeAdapter::setOnBusinessNotification(
    std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)> closure) {
  bridge_->onBusinessNotification = std::move(closure);
}

void QuorvelNativeIMBridgeAdapter::setOnTypingChanged(std::function<void(std::string)> closure) {
  bridge_->onTypingChanged = std::move(closure);
}

QuorvelIMServiceInterface* QuorvelNativeIMBridgeAdapter::imService() {
  QuorvelIMService* service = bridge_->imService();
  if (service == nullptr) return nullptr;
  // Compares addresses, so a replaced service gets a new wrapper. Assigning it destroys the old
  // one, and pointers returned earlier then dangle.
  if (!imService_ || &imService_->service() != service) {
    imService_ = std::make_unique<QuorvelIMServiceAdapter>(*service);
  }
  return imService_.get();
}

QuorvelNetworkServiceInterface* QuorvelNativeIMBridgeAdapter::networkService() {
  const std::shared_ptr<QuorvelNetworkService>& service = bridge_->networkService();
  if (!service) return nullptr;
  // Shared pointers compare by the object they point to, so another copy of the same pointer does
  // not cause a rebuild.
  if (!networkService_ || networkService_->service() != service) {
    networkService_ = std::make_unique<QuorvelNetworkServiceAdapter>(service);
  }
  return networkService_.get();
}
