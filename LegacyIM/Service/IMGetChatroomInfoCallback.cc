/*
 * Turns a chatroom record into a QuorvelChatroomInfo and passes it on through QuorvelPostFinal.
 */
#include "LegacyIM/Service/IMGetChatroomInfoCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

// The id is kept from the request because the conversion takes it as a separate argument next to
// the record.
IMGetChatroomInfoCallback::IMGetChatroomInfoCallback(std::string chatroomId, SuccessBlock success,
                                                     ErrorBlock error)
    : chatroom_id_(std::move(chatroomId)), success_(std::move(success)), error_(std::move(error)) {}

void IMGetChatroomInfoCallback::onSuccess(const core::stn::TChatroomInfo& info) {
  // The records are valid only during this call.
  std::shared_ptr<QuorvelChatroomInfo> result =
      QuorvelCoreInfoConversions::chatroomInfo(info, chatroom_id_);
  // Only the converted object travels with the step; a captured reference to info would dangle
  // once this call has returned.
  QuorvelPostFinal(this, [result = std::move(result)](IMGetChatroomInfoCallback& self) {
    if (self.success_) self.success_(result);
  });
}

void IMGetChatroomInfoCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](IMGetChatroomInfoCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}
