#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

int StnCallBack::StoreReceivedMessage(const Message& /*message*/, TMessage& /*result*/,
                                      bool /*store*/, const std::string& /*currentUser*/,
                                      bool* errorFlag, bool /*returnStoredTarget*/,
                                      std::vector<MessageNotice>* /*notices*/) {
  // Nothing is stored yet: report a store failure so that no caller takes a
  // message for kept.
  if (errorFlag != nullptr) *errorFlag = true;
  return 0;
}

void StnCallBack::AddNotice(std::vector<MessageNotice>* notices, int32_t contentType,
                            const std::string& operatorUserId, int64_t messageUid) {
  if (notices == nullptr) return;
  notices->push_back(MessageNotice{contentType, operatorUserId, messageUid});
}

}  // namespace core::stn
