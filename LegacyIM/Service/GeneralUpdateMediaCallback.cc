/*
 * Carries the outcome of a media upload from the core to the caller's blocks. The final result
 * goes through QuorvelPostFinal, which hands the adapter back to the step as self, while progress
 * is queued on its own with no use of the adapter.
 */
#include "LegacyIM/Service/GeneralUpdateMediaCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

GeneralUpdateMediaCallback::GeneralUpdateMediaCallback(SuccessBlock success, ErrorBlock error,
                                                       ProgressBlock progress)
    : success_(std::move(success)), error_(std::move(error)), progress_(std::move(progress)) {}

void GeneralUpdateMediaCallback::onSuccess(const std::string& remoteUrl) {
  // The records are valid only during this call.
  std::string result = remoteUrl;
  QuorvelPostFinal(this, [result = std::move(result)](GeneralUpdateMediaCallback& self) {
    if (self.success_) self.success_(result);
  });
}

void GeneralUpdateMediaCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](GeneralUpdateMediaCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}

void GeneralUpdateMediaCallback::onProgress(int64_t uploaded, int64_t total) {
  if (!progress_) return;
  // The queued step holds its own copy of the block, so it does not need the adapter to be alive
  // when it runs.
  ProgressBlock progress = progress_;
  platform::dispatch::MainQueue().Async([progress, uploaded, total] { progress(uploaded, total); });
}
