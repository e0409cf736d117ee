// The one-shot answer handler of a publish task. The callback hub calls
// exactly one of the three slots, once; every concrete callback deletes itself
// in that slot, after it has reported to its caller.
#ifndef CORE_PROTO_SRC_BUSINESS_MQTT_PUBLISH_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_MQTT_PUBLISH_CALLBACK_H_

#include <cstddef>

namespace core::stn {

class MQTTPublishCallback {
 public:
  // The answer's bytes after its business code (possibly none).
  virtual void onPublished(const unsigned char* data, size_t len) = 0;
  // The answer's business code, the transport's error, or -100001.
  virtual void onPublishFailure(int error_code) = 0;
  // The task belongs to an older login. A callback with a caller to tell
  // ends it with kErrorCodeCanceled, so that every result callback handed to
  // the core gets its final call; the protocol's own tasks end silently, and
  // none touches the current session.
  virtual void onPublishCanceled() { delete this; }
  virtual ~MQTTPublishCallback() = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_MQTT_PUBLISH_CALLBACK_H_
