/*
 * Passes a new group's id, or the error code, to the caller's blocks through QuorvelPostFinal.
 */
#include "LegacyIM/Service/IMCreateGroupCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

IMCreateGroupCallback::IMCreateGroupCallback(SuccessBlock success, ErrorBlock error)
    : success_(std::move(success)), error_(std::move(error)) {}

void IMCreateGroupCallback::onSuccess(const std::string& groupId) {
  // The records are valid only during this call.
  std::string result = groupId;
  // The copy moves into the step, which owns the id until the block has run; capturing groupId by
  // reference would leave it dangling.
  QuorvelPostFinal(this, [result = std::move(result)](IMCreateGroupCallback& self) {
    if (self.success_) self.success_(result);
  });
}

void IMCreateGroupCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](IMCreateGroupCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}
