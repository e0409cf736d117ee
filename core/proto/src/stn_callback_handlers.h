// The parts of the protocol that the callback hub hands work to: the identify
// exchange of a new long link, media upload tasks and the route request. Each
// is installed once at start-up and never owned by the hub; while one is
// missing, the hub answers the transport neutrally (no identify check yet,
// upload tasks refused).
#ifndef CORE_PROTO_SRC_STN_CALLBACK_HANDLERS_H_
#define CORE_PROTO_SRC_STN_CALLBACK_HANDLERS_H_

#include <cstdint>

#include "core/comm/autobuffer.h"
#include "core/stn/stn.h"

namespace core::stn {

// CONNECT before a new long link carries tasks, and its CONNACK.
class IdentifyHandler {
 public:
  // Same contract as the transport's identify-buffer question.
  virtual int GetIdentifyRequest(AutoBuffer& identify_buffer, AutoBuffer& buffer_hash,
                                 int32_t& cmdid) = 0;
  virtual bool OnIdentifyResponse(const AutoBuffer& response_buffer,
                                  const AutoBuffer& identify_buffer_hash) = 0;
  virtual ~IdentifyHandler() = default;
};

// Tasks of the media upload command. The hub deletes the task after OnTaskEnd.
class UploadTaskHandler {
 public:
  virtual bool Req2Buf(Task* task, AutoBuffer& body, AutoBuffer& extend, int& error_code,
                       int channel_select) = 0;
  virtual int Buf2Resp(Task* task, const AutoBuffer& answer, const AutoBuffer& extend,
                       int& error_code, int channel_select) = 0;
  virtual void OnTaskEnd(Task* task, int error_type, int error_code) = 0;
  virtual ~UploadTaskHandler() = default;
};

// Asks the route server for this user's IM server.
class RouteRequester {
 public:
  virtual void RequestRoute(bool force) = 0;
  virtual ~RouteRequester() = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_STN_CALLBACK_HANDLERS_H_
