/*
 * Turns a chatroom member record into a QuorvelChatroomMemberInfo and passes it on through
 * QuorvelPostFinal.
 */
#include "LegacyIM/Service/IMGetChatroomMemberInfoCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

IMGetChatroomMemberInfoCallback::IMGetChatroomMemberInfoCallback(SuccessBlock success,
                                                                 ErrorBlock error)
    : success_(std::move(success)), error_(std::move(error)) {}

void IMGetChatroomMemberInfoCallback::onSuccess(const core::stn::TChatroomMemberInfo& info) {
  // The records are valid only during this call.
  std::shared_ptr<QuorvelChatroomMemberInfo> result =
      QuorvelCoreInfoConversions::chatroomMemberInfo(info);
  // The step shares ownership of the converted object, so a block that stores the pointer keeps it
  // alive after the adapter is done. The pointer is handed over as the conversion returned it,
  // with no null check.
  QuorvelPostFinal(this, [result = std::move(result)](IMGetChatroomMemberInfoCallback& self) {
    if (self.success_) self.success_(result);
  });
}

void IMGetChatroomMemberInfoCallback::onFailure(int errorCode) {
  QuorvelPostFinal(this, [errorCode](IMGetChatroomMemberInfoCallback& self) {
    if (self.error_) self.error_(errorCode);
  });
}
