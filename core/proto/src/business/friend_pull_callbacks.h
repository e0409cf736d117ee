// The answer handlers of the friend and friend-request pulls. The answer is
// stored in one transaction, rolled back as a whole when a row cannot be
// written, and then reported through the callback hub (-100001 when it could
// not be decoded or stored).
#ifndef CORE_PROTO_SRC_BUSINESS_FRIEND_PULL_CALLBACKS_H_
#define CORE_PROTO_SRC_BUSINESS_FRIEND_PULL_CALLBACKS_H_

#include <cstddef>

#include "core/proto/src/business/mqtt_publish_callback.h"

namespace core::stn {

// "FP": reports the ids of the friends in the answer (black-listed ones are
// stored but not listed).
class TLoadFriendCallback : public MQTTPublishCallback {
 public:
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;

 private:
  ~TLoadFriendCallback() override = default;
};

// "FRP": reports whether a received, unread request is new or changed.
class TLoadFriendRequestCallback : public MQTTPublishCallback {
 public:
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;

 private:
  ~TLoadFriendRequestCallback() override = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_FRIEND_PULL_CALLBACKS_H_
