/*
 * Handles the server's answers to the channel requests: it decodes the bytes or changes the store,
 * reports one result, and then frees the answer object. Create, search and load do all of this
 * themselves. Modify and destroy only supply the store step, ApplyAnswer, and leave reporting to
 * their base class. Store changes do not depend on a caller being there to listen.
 */
#include "core/proto/src/business/channel_publish_callbacks.h"

#include <vector>

#include "core/proto/src/Proto/protocol_channel.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

void CreateChannelPublishCallback::onPublished(const unsigned char* data, size_t len) {
  // The whole answer is taken as the id without decoding. A null buffer counts as length 0; the id
  // is then empty, the insert fails and the caller gets -100001.
  channel_.channelId.assign(reinterpret_cast<const char*>(data), data == nullptr ? 0 : len);
  bool stored = MessageDB::Instance()->InsertChannelInfo(channel_) >= 1;
  if (callback_ != nullptr) {
    if (stored) {
      callback_->onSuccess(channel_);
    } else {
      callback_->onFailure(kErrorCodeDecodeFailure);
    }
  }
  // Must stay last, since no member may be touched afterwards.
  delete this;
}

void CreateChannelPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

// The answer's bytes are ignored; what is stored is the change kept from the request. False, for
// instance for a channel that is not stored, becomes a failure for the caller.
bool ModifyChannelPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  return MessageDB::Instance()->UpdateChannelInfo(channel_id_, field_type_, new_value_);
}

bool DestroyChannelPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  return MessageDB::Instance()->DeleteChannelInfo(channel_id_);
}

void SearchChannelPublishCallback::onPublished(const unsigned char* data, size_t len) {
  SearchChannelResult pb;
  bool decoded = pb.unserializeFromPBData(data, len);
  if (callback_ != nullptr) {
    if (decoded) {
      std::vector<TChannelInfo> channels;
      channels.reserve(pb.channels.size());
      for (const ChannelInfo& channel : pb.channels) channels.push_back(ChannelInfoFromPB(channel));
      callback_->onSuccess(channels, pb.keyword);
    } else {
      callback_->onFailure(kErrorCodeDecodeFailure);
    }
  }
  delete this;
}

void SearchChannelPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

void LoadChannelPublishCallback::onPublished(const unsigned char* data, size_t len) {
  ChannelInfo pb;
  bool decoded = pb.unserializeFromPBData(data, len);
  if (callback_ != nullptr) {
    if (decoded) {
      // The receiver's interface takes a list, so the single channel is wrapped in one.
      callback_->onSuccess({ChannelInfoFromPB(pb)});
    } else {
      callback_->onFailure(kErrorCodeDecodeFailure);
    }
  }
  delete this;
}

void LoadChannelPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

// onPublishFailure deletes the object, so nothing may follow it here or in the two methods below.
void CreateChannelPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

void SearchChannelPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

void LoadChannelPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

}  // namespace core::stn
