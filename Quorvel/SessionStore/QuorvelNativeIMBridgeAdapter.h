// The store's native IM bridge on a real QuorvelNativeIMBridge: the event
// closures, the session's user and group names, connect, disconnect and the
// failure reports go to the bridge. The IM reads, the sends and the group,
// profile and name operations stay for the subclass that builds them over
// the same bridge.
#ifndef QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEADAPTER_H_
#define QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEADAPTER_H_

#include <memory>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"

class QuorvelNativeIMBridgeAdapter : public QuorvelNativeIMBridgeInterface {
 public:
  explicit QuorvelNativeIMBridgeAdapter(std::shared_ptr<QuorvelNativeIMBridge> bridge)
      : bridge_(std::move(bridge)) {}

  const std::shared_ptr<QuorvelNativeIMBridge>& bridge() const { return bridge_; }

  void setOnStatusChange(std::function<void(int64_t status)> closure) override;
  void setOnDataChanged(std::function<void()> closure) override;
  void setOnMessagesReceived(
      std::function<void(std::vector<std::shared_ptr<QuorvelMessage>>)> closure) override;
  void setOnMessageRecalled(std::function<void(int64_t messageUid)> closure) override;
  void setOnMessageDeleted(std::function<void(int64_t messageUid)> closure) override;
  void setOnBusinessNotification(
      std::function<void(std::shared_ptr<QuorvelBusinessNotificationMessageContent>)> closure)
      override;
  void setOnTypingChanged(std::function<void(std::string conversationKey)> closure) override;

  std::string currentUserId() override { return bridge_->currentUserId(); }
  std::map<std::string, std::string> groupNamesById() override { return bridge_->groupNamesById(); }
  void setGroupNamesById(std::map<std::string, std::string> names) override {
    bridge_->setGroupNamesById(std::move(names));
  }

  bool connect(const QuorvelLoginSession& session) override { return bridge_->connect(session); }
  void disconnect(bool clearSession) override { bridge_->disconnect(clearSession); }

  void reportNetworkFailure(const std::string& key, const std::string& message) override {
    bridge_->reportNetworkFailure(key, message);
  }

 private:
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELNATIVEIMBRIDGEADAPTER_H_
