// The answer handlers of the settings ("UG"), delivery ("RCP") and read
// ("RDP") pulls. Each decodes its answer and hands the entries, or the
// failure, to the hub's stream, which checks, stores and reports them; each
// deletes itself after its one call.
#ifndef CORE_PROTO_SRC_SYNC_PULL_CALLBACKS_H_
#define CORE_PROTO_SRC_SYNC_PULL_CALLBACKS_H_

#include <cstddef>
#include <cstdint>

#include "core/proto/src/business/mqtt_publish_callback.h"

namespace core::stn {

class StnCallBack;

// Keeps the settings target of its pull: an answer raises the head at least
// that far, and answer code 5 (nothing newer) counts as reaching it.
class GetUserSettingPublishCallback : public MQTTPublishCallback {
 public:
  GetUserSettingPublishCallback(StnCallBack* hub, int64_t targetHead, int64_t generation)
      : hub_(hub), target_head_(targetHead), generation_(generation) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;

 private:
  ~GetUserSettingPublishCallback() override = default;

  StnCallBack* hub_;
  int64_t target_head_;
  int64_t generation_;
  bool done_ = false;
};

class PullDeliveryPublishCallback : public MQTTPublishCallback {
 public:
  PullDeliveryPublishCallback(StnCallBack* hub, int64_t generation)
      : hub_(hub), generation_(generation) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;

 private:
  ~PullDeliveryPublishCallback() override = default;

  StnCallBack* hub_;
  int64_t generation_;
};

class PullReadPublishCallback : public MQTTPublishCallback {
 public:
  PullReadPublishCallback(StnCallBack* hub, int64_t generation)
      : hub_(hub), generation_(generation) {}

  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;

 private:
  ~PullReadPublishCallback() override = default;

  StnCallBack* hub_;
  int64_t generation_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_SYNC_PULL_CALLBACKS_H_
