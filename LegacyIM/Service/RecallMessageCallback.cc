/*
 * Turns the outcome of a recall into the message's new content and a call to the matching block.
 */
#include "LegacyIM/Service/RecallMessageCallback.h"

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"
#include "Quorvel/Model/QuorvelRecallMessageContent.h"

RecallMessageCallback::RecallMessageCallback(SuccessBlock success, ErrorBlock error,
                                             std::shared_ptr<QuorvelMessage> message)
    : success_(std::move(success)), error_(std::move(error)), message_(std::move(message)) {}

// message_ is used without a test, so the adapter must be built with a message.
void RecallMessageCallback::onSuccess() {
  auto notice = std::make_shared<QuorvelRecallMessageContent>();
  notice->operatorUserId = QuorvelNetworkService::sharedInstance().userId();
  notice->messageUid = message_->messageUid;
  message_->content = notice;
  // Comes last because the adapter may be gone as soon as the block is queued.
  QuorvelPostFinal(this, [](RecallMessageCallback& self) {
    if (self.success_) self.success_();
  });
}

void RecallMessageCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](RecallMessageCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}
