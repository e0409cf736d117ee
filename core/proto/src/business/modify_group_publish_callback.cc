/*
 * Stores the value kept from the request, ignoring the answer's body; the store's result is
 * returned.
 */
#include "core/proto/src/business/modify_group_publish_callback.h"

#include "core/proto/src/db/message_db.h"

namespace core::stn {

bool ModifyGroupPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  return MessageDB::Instance()->UpdateGroupInfo(group_id_, type_, new_value_);
}

}  // namespace core::stn
