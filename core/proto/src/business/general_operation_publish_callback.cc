/*
 * Applies the local effect of a successful operation first and reports second, so onSuccess tells
 * the caller that the effect is in place.
 */
#include "core/proto/src/business/general_operation_publish_callback.h"

#include "core/proto/src/stn_callback.h"

namespace core::stn {

void GeneralOperationPublishCallback::onPublished(const unsigned char* data, size_t len) {
  // Called even when callback_ is null, so the effect is kept when nobody waits for the result. A
  // derived class needs to replace only this step.
  bool applied = ApplyAnswer(data, len);
  if (callback_ != nullptr) {
    if (applied) {
      callback_->onSuccess();
    } else {
      callback_->onFailure(kErrorCodeDecodeFailure);
    }
  }
  delete this;
}

void GeneralOperationPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

bool GeneralOperationPublishCallback::ApplyAnswer(const unsigned char*, size_t) { return true; }

void GeneralOperationPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

}  // namespace core::stn
