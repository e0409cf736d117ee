// The identify exchange that opens every long link: CONNECT goes out before
// any task (the packer builds it from the connect settings) and its CONNACK
// decides the connection: code 0 authenticates it, sets status 2, takes the
// server-time offset and starts the pulls the announced heads call for; 2 is
// the server's refusal (status -3); 6 (redirect) and every other code make the
// connection be rebuilt from a fresh, forced route answer (status -1).
#ifndef CORE_PROTO_SRC_IDENTIFY_EXCHANGE_H_
#define CORE_PROTO_SRC_IDENTIFY_EXCHANGE_H_

#include <cstdint>
#include <functional>
#include <mutex>

#include "core/proto/src/stn_callback.h"
#include "core/proto/src/stn_callback_handlers.h"

namespace core::stn {

// The pulls an accepted CONNACK starts, filled by the code that owns each
// pull; an empty one starts nothing. None takes a session generation: they
// belong to whatever session is current.
struct ConnAckPulls {
  std::function<void(int64_t friendHead)> checkFriendListHead;
  std::function<void(int64_t friendRequestHead)> checkFriendRequestHead;
  std::function<void(int64_t targetHead, int pullType, bool continuation, int64_t settingsHead)>
      pullMessages;
  std::function<void(int64_t deliveryHead, bool continuation)> pullDeliveries;
  std::function<void(int64_t readHead, bool continuation)> pullReads;
};

class IdentifyExchange : public IdentifyHandler {
 public:
  static constexpr int32_t kConnectCmdId = 10;
  static constexpr int64_t kNoTargetHead = INT64_MAX;

  // The process's exchange, reporting to the process's hub.
  static IdentifyExchange& Instance();

  explicit IdentifyExchange(StnCallBack& hub);

  // Wall-clock ms; empty restores the system clock.
  void SetClock(std::function<int64_t()> nowMs);
  void SetPulls(ConnAckPulls pulls);
  // What a refused or redirected CONNACK calls; by default the route request.
  void SetRouteRequester(RouteRequester* requester);

  // Records the request time and asks for CONNECT (command id 10) now.
  int GetIdentifyRequest(AutoBuffer& identify_buffer, AutoBuffer& buffer_hash,
                         int32_t& cmdid) override;
  bool OnIdentifyResponse(const AutoBuffer& response_buffer,
                          const AutoBuffer& identify_buffer_hash) override;

 private:
  int64_t NowMs();

  StnCallBack& hub_;
  std::mutex mutex_;
  std::function<int64_t()> now_ms_;
  ConnAckPulls pulls_;
  RouteRequester* route_requester_ = nullptr;
};

// The current wall-clock time in ms as the exchange reads it: seconds * 1000 +
// microseconds / 1000, or (current second + 1) * 1000 when the clock cannot
// be read.
int64_t IdentifyClockMs();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_IDENTIFY_EXCHANGE_H_
