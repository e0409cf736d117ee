// The answer of a group pull: every group of it is stored, in one
// transaction and in the answer's order, before the list is reported; a store
// failure rolls the whole answer back and reports -100001 instead, and so does
// an answer that cannot be decoded. The result interface may be null. Made on
// the heap for one publish; it deletes itself in its one call.
#ifndef CORE_PROTO_SRC_BUSINESS_GET_GROUP_INFO_PUBLISH_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_GET_GROUP_INFO_PUBLISH_CALLBACK_H_

#include <cstddef>

#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/event_callbacks.h"

namespace core::stn {

class GetGroupInfoPublishCallback : public MQTTPublishCallback {
 public:
  explicit GetGroupInfoPublishCallback(GetGroupInfoCallback* callback) : callback_(callback) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  // Only the object itself deletes itself.
  ~GetGroupInfoPublishCallback() override = default;

 private:
  void Fail(int errorCode);

  GetGroupInfoCallback* callback_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_GET_GROUP_INFO_PUBLISH_CALLBACK_H_
