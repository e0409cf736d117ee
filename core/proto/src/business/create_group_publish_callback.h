// The answer of a group creation: its bytes are the new group's id as text,
// handed to the caller as it is (an empty answer gives an empty id). Nothing
// is stored here: the group arrives with the server's notification and the
// pull that follows it. Made on the heap for one publish; it deletes itself in
// its one call.
#ifndef CORE_PROTO_SRC_BUSINESS_CREATE_GROUP_PUBLISH_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_CREATE_GROUP_PUBLISH_CALLBACK_H_

#include <cstddef>

#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/result_callbacks.h"

namespace core::stn {

class CreateGroupPublishCallback : public MQTTPublishCallback {
 public:
  explicit CreateGroupPublishCallback(CreateGroupCallback* callback) : callback_(callback) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  // Only the object itself deletes itself.
  ~CreateGroupPublishCallback() override = default;

 private:
  CreateGroupCallback* callback_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_CREATE_GROUP_PUBLISH_CALLBACK_H_
