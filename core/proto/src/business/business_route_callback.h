// The answer of a route request. A usable answer (a host and two ports in
// 1..65535) points the transport at the IM server, is stored as the user's
// cached route, wakes the long link and the foreground entry, and reads the
// account's own user (and, on a first login on this device, the friend list),
// which fetches them when they are missing. Anything else sets a connection
// status from the failure. Whatever the outcome, its end allows the next
// route request.
#ifndef CORE_PROTO_SRC_BUSINESS_BUSINESS_ROUTE_CALLBACK_H_
#define CORE_PROTO_SRC_BUSINESS_BUSINESS_ROUTE_CALLBACK_H_

#include "core/proto/src/business/mqtt_publish_callback.h"

namespace core::stn {

class BusinessRouteCallback : public MQTTPublishCallback {
 public:
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int error_code) override;
  ~BusinessRouteCallback() override;

  // The connection status a failed route request leaves.
  static int StatusForFailure(int error_code);
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_BUSINESS_ROUTE_CALLBACK_H_
