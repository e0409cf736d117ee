/*
 * Turns a loaded page of message records into QuorvelMessage objects and passes the list on
 * through QuorvelPostFinal.
 */
#include "LegacyIM/Service/IMLoadRemoteMessagesCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

IMLoadRemoteMessagesCallback::IMLoadRemoteMessagesCallback(SuccessBlock success, ErrorBlock error)
    : success_(std::move(success)), error_(std::move(error)) {}

void IMLoadRemoteMessagesCallback::onSuccess(const std::vector<core::stn::TMessage>& messages) {
  // The records are valid only during this call.
  std::vector<std::shared_ptr<QuorvelMessage>> result = QuorvelCoreConversions::messages(messages);
  // Moves the list, so no pointers are copied. It can be shorter than the input: three records,
  // one of them without a target, give two messages.
  QuorvelPostFinal(this, [result = std::move(result)](IMLoadRemoteMessagesCallback& self) {
    if (self.success_) self.success_(result);
  });
}

void IMLoadRemoteMessagesCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](IMLoadRemoteMessagesCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}
