/*
 * Decodes the answers of three sync pulls and passes them to the hub as plain entry lists, or as a
 * failure when the bytes cannot be read. Every hub call carries the generation given at
 * construction, which ties the answer to its pull. Both outcomes end in "delete this", so a
 * handler must be created with new and not touched after its call.
 */
#include "core/proto/src/sync_pull_callbacks.h"

#include <algorithm>
#include <vector>

#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

// The server's answer when nothing is newer than the known version.
constexpr int kSettingsUnchanged = 5;

}  // namespace

void GetUserSettingPublishCallback::onPublished(const unsigned char* data, size_t len) {
  if (!done_) {
    done_ = true;
    GetUserSettingResult result;
    if (!result.unserializeFromPBData(data, len)) {
      hub_->SettingsPullFailed(kErrorCodeDecodeFailure, target_head_, generation_);
    } else {
      std::vector<TUserSettingEntry> entries;
      // Starts at the target, so entries can only raise it: target 5 with entries updated at 3 and
      // 7 gives 7, while no entries at all gives 5.
      int64_t head = target_head_;
      for (const UserSettingEntry& pb : result.entries) {
        TUserSettingEntry entry;
        entry.scope = pb.scope;
        entry.key = pb.key;
        entry.value = pb.value;
        entry.updateDt = pb.updated_at;
        head = std::max(head, pb.updated_at);
        entries.push_back(entry);
      }
      hub_->SettingsPulled(entries, head, generation_);
    }
  }
  delete this;
}

void GetUserSettingPublishCallback::onPublishFailure(int errorCode) {
  if (!done_) {
    done_ = true;
    if (errorCode == kSettingsUnchanged) {
      // An empty list with the target head makes this answer a success, so the same settings are
      // not asked for again.
      hub_->SettingsPulled({}, target_head_, generation_);
    } else {
      hub_->SettingsPullFailed(errorCode, target_head_, generation_);
    }
  }
  delete this;
}

void PullDeliveryPublishCallback::onPublished(const unsigned char* data, size_t len) {
  PullDeliveryResult result;
  if (!result.unserializeFromPBData(data, len)) {
    // This call already deletes the object, so the return must follow with no member used in
    // between.
    onPublishFailure(kErrorCodeDecodeFailure);
    return;
  }
  std::vector<MessageDB::DeliveryEntry> entries;
  for (const Delivery& pb : result.deliveries) {
    entries.push_back(MessageDB::DeliveryEntry{pb.sender_user_id, pb.received_at});
  }
  // The versions come from the answer itself and not from the entries, so an empty list still
  // carries them to the hub.
  hub_->DeliveriesPulled(entries, result.current_version, result.latest_version, generation_);
  delete this;
}

void PullDeliveryPublishCallback::onPublishFailure(int) {
  hub_->DeliveryPullFailed(generation_);
  delete this;
}

void PullReadPublishCallback::onPublished(const unsigned char* data, size_t len) {
  PullReadResult result;
  if (!result.unserializeFromPBData(data, len)) {
    onPublishFailure(kErrorCodeDecodeFailure);
    return;
  }
  std::vector<MessageDB::ReadEntry> entries;
  for (const ConvRead& pb : result.reads) {
    MessageDB::ReadEntry entry;
    entry.conversationType = pb.conversation.conversation_type;
    // A private conversation is the reader's own one with this account.
    entry.target = pb.conversation.conversation_type == kConversationTypeSingle
                       ? pb.reader_user_id
                       : pb.conversation.target_id;
    entry.line = pb.conversation.conversation_line;
    // In a private conversation this equals the target: a read by bob gives target "bob" and user
    // "bob", while carol's read in group g1 gives "g1" and "carol".
    entry.userId = pb.reader_user_id;
    entry.readTime = pb.read_at;
    entries.push_back(entry);
  }
  hub_->ReadsPulled(entries, result.current_version, result.latest_version, generation_);
  delete this;
}

void PullReadPublishCallback::onPublishFailure(int) {
  hub_->ReadPullFailed(generation_);
  delete this;
}

}  // namespace core::stn
