/*
 * Writes a change the server accepted to the local store; false means that the store refused it.
 */
#include "core/proto/src/business/setting_publish_callbacks.h"

#include "core/proto/src/db/message_db.h"

namespace core::stn {

bool ModifyMyInfoPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  if (entries_.empty()) return true;
  // Zero counts as success; only a negative result is a refusal.
  return MessageDB::Instance()->UpdateMyInfo(entries_) >= 0;
}

bool ModifyUserSettingPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  return MessageDB::Instance()->UpdateUserSettings({setting_});
}

}  // namespace core::stn
