// The answer handler of a message or chatroom-message pull ("MP"): stores the
// batch (one transaction for a message batch and the head it reaches;
// chatroom messages are never kept), refreshes or removes the groups its
// notices name, reports the recalls and deletions it applied, and hands the
// outcome to the hub's pull streams. A callback of an older session deletes
// itself without a word.
#ifndef CORE_PROTO_SRC_PULLING_MESSAGE_PUBLISH_CALLBACK_H_
#define CORE_PROTO_SRC_PULLING_MESSAGE_PUBLISH_CALLBACK_H_

#include <cstddef>
#include <cstdint>

#include "core/proto/src/business/mqtt_publish_callback.h"

namespace core::stn {

class StnCallBack;

class PullingMessagePublishCallback : public MQTTPublishCallback {
 public:
  PullingMessagePublishCallback(StnCallBack* hub, int pullType, int64_t settingsHead,
                                int64_t generation)
      : hub_(hub), pull_type_(pullType), settings_head_(settingsHead), generation_(generation) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;

 private:
  ~PullingMessagePublishCallback() override = default;
  void Fail(int errorCode);

  StnCallBack* hub_;
  int pull_type_;
  int64_t settings_head_;
  int64_t generation_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PULLING_MESSAGE_PUBLISH_CALLBACK_H_
