/*
 * Keeps the one shared store object, its flags by content type and its read-time callback, the
 * last two each behind its own mutex.
 */
#include "core/proto/src/db/message_db.h"

#include <utility>

namespace core::stn {

MessageDB* MessageDB::Instance() {
  // Never deleted, so threads still running at exit can keep using it.
  static MessageDB* instance = new MessageDB();
  return instance;
}

void MessageDB::RegisterMessageFlag(int32_t type, int32_t flags) {
  std::lock_guard<std::mutex> lock(flags_mutex_);
  flags_[type] = flags;
}

int32_t MessageDB::GetMessageFlag(int32_t type) {
  std::lock_guard<std::mutex> lock(flags_mutex_);
  auto it = flags_.find(type);
  return it == flags_.end() ? kFlagPersist : it->second;
}

void MessageDB::setReadTimeSync(ReadTimeSync sync) {
  std::lock_guard<std::mutex> lock(sync_mutex_);
  read_time_sync_ = std::move(sync);
}

}  // namespace core::stn
