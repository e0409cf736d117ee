// Turning a request into a publish task and starting it on the transport.
// Without a long-link password (no login yet) every publish goes on the long
// link only; with it, a request may also go over the short link as a POST to
// "/im" on the IM server. The task and its request belong to the transport
// from the start on; the callback, when there is one, gets exactly one call.
#ifndef CORE_PROTO_SRC_BUSINESS_PUBLISH_H_
#define CORE_PROTO_SRC_BUSINESS_PUBLISH_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/proto/src/Proto/pbbase.h"
#include "core/proto/src/business/mqtt_publish_callback.h"

namespace core::stn {

// |request| is encoded when the transport packs the task. |retryCount| -1
// leaves the transport's default retries; a request the server must not act
// on twice passes 0, so a lost answer ends it in a failure instead of sending
// it again.
void PublishTask(std::unique_ptr<PBBase> request, MQTTPublishCallback* callback,
                 const std::string& topic, bool longLinkOnly, int32_t retryCount = -1);

// |data| is copied as the body. |shortLinkOnly| and |isRoute| keep the task
// off the long link; a route request goes to "/route" unauthenticated, on the
// route server's port. |host| is the short-link host (empty: the IM server).
void PublishRawData(const std::string& data, MQTTPublishCallback* callback,
                    const std::string& topic, bool longLinkOnly, bool shortLinkOnly, bool isRoute,
                    const std::string& host);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_PUBLISH_H_
