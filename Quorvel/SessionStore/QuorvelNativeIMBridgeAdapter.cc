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

QuorvelIMServiceInterface* QuorvelNativeIMBridgeAdapter::imService() { return nullptr; }

QuorvelNetworkServiceInterface* QuorvelNativeIMBridgeAdapter::networkService() { return nullptr; }
