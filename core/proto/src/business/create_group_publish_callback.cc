/*
 * Passes the new group's id or an error code to the caller, then frees itself; cancelling takes
 * the failure path.
 */
#include "core/proto/src/business/create_group_publish_callback.h"

#include <string>

#include "core/proto/src/stn_callback.h"

namespace core::stn {

void CreateGroupPublishCallback::onPublished(const unsigned char* data, size_t len) {
  std::string groupId;
  // The length marks the end of the id; no terminating zero byte is expected.
  if (data != nullptr && len > 0) groupId.assign(reinterpret_cast<const char*>(data), len);
  if (callback_ != nullptr) callback_->onSuccess(groupId);
  delete this;
}

void CreateGroupPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

void CreateGroupPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

}  // namespace core::stn
