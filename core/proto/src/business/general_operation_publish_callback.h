// The publish callback of an operation whose answer carries no data: a
// success runs the operation's local effect, if any, then reports onSuccess,
// or -100001 when the effect failed; a failure passes its code on. The result
// interface may be null (nothing is reported then). Made on the heap for one
// publish; it deletes itself in its one call.
#ifndef CORE_PROTO_SRC_BUSINESS_GENERAL_OPERATION_PUBLISH_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_GENERAL_OPERATION_PUBLISH_CALLBACK_H_

#include <cstddef>

#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/result_callbacks.h"

namespace core::stn {

class GeneralOperationPublishCallback : public MQTTPublishCallback {
 public:
  explicit GeneralOperationPublishCallback(GeneralOperationCallback* callback)
      : callback_(callback) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  // Only the object itself deletes itself.
  ~GeneralOperationPublishCallback() override = default;

  // The local effect of a success (a store write); false reports -100001.
  // The plain operation has none.
  virtual bool ApplyAnswer(const unsigned char* data, size_t len);

  GeneralOperationCallback* callback() const { return callback_; }

 private:
  GeneralOperationCallback* callback_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_GENERAL_OPERATION_PUBLISH_CALLBACK_H_
