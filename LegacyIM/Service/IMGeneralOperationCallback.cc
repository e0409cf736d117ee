/*
 * Reports the end of an operation that returns no data, through QuorvelPostFinal in both outcomes.
 */
#include "LegacyIM/Service/IMGeneralOperationCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

IMGeneralOperationCallback::IMGeneralOperationCallback(SuccessBlock success, ErrorBlock error)
    : success_(std::move(success)), error_(std::move(error)) {}

void IMGeneralOperationCallback::onSuccess() {
  // Captures nothing: the block is reached through self, so the adapter must still exist when this
  // step runs.
  QuorvelPostFinal(this, [](IMGeneralOperationCallback& self) {
    if (self.success_) self.success_();
  });
}

void IMGeneralOperationCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](IMGeneralOperationCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}
