// The answers of the channel requests. A created channel is stored under the
// id the server answered; a modification or destruction changes the stored
// channel; search and pull answers are decoded and handed on. A store write
// that fails, or an answer that cannot be decoded, is reported as -100001.
// Each is made on the heap for one publish and deletes itself in its one call;
// a null result interface is skipped.
#ifndef CORE_PROTO_SRC_BUSINESS_CHANNEL_PUBLISH_CALLBACKS_H_
#define CORE_PROTO_SRC_BUSINESS_CHANNEL_PUBLISH_CALLBACKS_H_

#include <cstddef>
#include <string>

#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// |channel| is what was asked for; its id becomes the one the server gives.
class CreateChannelPublishCallback : public MQTTPublishCallback {
 public:
  CreateChannelPublishCallback(CreateChannelCallback* callback, const TChannelInfo& channel)
      : callback_(callback), channel_(channel) {}
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  ~CreateChannelPublishCallback() override = default;

 private:
  CreateChannelCallback* callback_;
  TChannelInfo channel_;
};

class ModifyChannelPublishCallback : public GeneralOperationPublishCallback {
 public:
  ModifyChannelPublishCallback(GeneralOperationCallback* callback, const std::string& channelId,
                               int fieldType, const std::string& newValue)
      : GeneralOperationPublishCallback(callback),
        channel_id_(channelId),
        field_type_(fieldType),
        new_value_(newValue) {}

 protected:
  ~ModifyChannelPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

 private:
  std::string channel_id_;
  int field_type_;
  std::string new_value_;
};

class DestroyChannelPublishCallback : public GeneralOperationPublishCallback {
 public:
  DestroyChannelPublishCallback(GeneralOperationCallback* callback, const std::string& channelId)
      : GeneralOperationPublishCallback(callback), channel_id_(channelId) {}

 protected:
  ~DestroyChannelPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

 private:
  std::string channel_id_;
};

class SearchChannelPublishCallback : public MQTTPublishCallback {
 public:
  explicit SearchChannelPublishCallback(SearchChannelCallback* callback) : callback_(callback) {}
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  ~SearchChannelPublishCallback() override = default;

 private:
  SearchChannelCallback* callback_;
};

// The answer of a pull: one channel, stored by the receiver, not here.
class LoadChannelPublishCallback : public MQTTPublishCallback {
 public:
  explicit LoadChannelPublishCallback(GetChannelInfoCallback* callback) : callback_(callback) {}
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  ~LoadChannelPublishCallback() override = default;

 private:
  GetChannelInfoCallback* callback_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_CHANNEL_PUBLISH_CALLBACKS_H_
