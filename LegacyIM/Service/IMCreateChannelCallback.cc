/*
 * Turns the core's channel record into a QuorvelChannelInfo before the call returns, then hands it
 * to the caller's block through QuorvelPostFinal.
 */
#include "LegacyIM/Service/IMCreateChannelCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

IMCreateChannelCallback::IMCreateChannelCallback(SuccessBlock success, ErrorBlock error)
    : success_(std::move(success)), error_(std::move(error)) {}

void IMCreateChannelCallback::onSuccess(const core::stn::TChannelInfo& channelInfo) {
  // The records are valid only during this call.
  std::shared_ptr<QuorvelChannelInfo> result = QuorvelCoreInfoConversions::channelInfo(channelInfo);
  QuorvelPostFinal(this, [result = std::move(result)](IMCreateChannelCallback& self) {
    // The result is not checked for null: a record without an id still counts as success, so the
    // block must be ready for an empty pointer.
    if (self.success_) self.success_(result);
  });
}

void IMCreateChannelCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](IMCreateChannelCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}
