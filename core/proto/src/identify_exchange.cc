/*
 * Answers the two steps of the identify exchange: the request step stamps the send time in the
 * hub, and the response step reads the CONNACK's code byte and payload and turns them into hub
 * state. That state is shared with the rest of the core, so authentication is set before the
 * status is reported. Clock, pulls and route requester are replaceable under one mutex, which is
 * released before they are called.
 */
#include "core/proto/src/identify_exchange.h"

#include <sys/time.h>

#include <ctime>
#include <string>

#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/route.h"
#include "core/stn/stn_logic.h"

namespace core::stn {
namespace {

constexpr const char* kIdentifyExchangeTag = "";

constexpr uint8_t kAccepted = 0;
constexpr uint8_t kRejected = 2;
constexpr uint8_t kRedirect = 6;

}  // namespace

int64_t IdentifyClockMs() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return static_cast<int64_t>(time(nullptr)) * 1000 + 1000;
  // The cast comes before the multiplication, which is thus done in 64 bits even where time_t is
  // narrower: 1700000000 s and 250999 us give 1700000000250.
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

IdentifyExchange& IdentifyExchange::Instance() {
  // Never deleted, so the exchange stays usable while other static objects are destroyed at exit.
  static IdentifyExchange* const instance = new IdentifyExchange(*StnCallBack::Instance());
  return *instance;
}

IdentifyExchange::IdentifyExchange(StnCallBack& hub)
    : hub_(hub), route_requester_(ProcessRouteRequester()) {}

void IdentifyExchange::SetClock(std::function<int64_t()> nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ms_ = std::move(nowMs);
}

void IdentifyExchange::SetPulls(ConnAckPulls pulls) {
  std::lock_guard<std::mutex> lock(mutex_);
  pulls_ = std::move(pulls);
}

// The requester is not owned and is called after the lock is released, so it must outlive any
// response still being handled. Null turns route requests off.
void IdentifyExchange::SetRouteRequester(RouteRequester* requester) {
  std::lock_guard<std::mutex> lock(mutex_);
  route_requester_ = requester;
}

int64_t IdentifyExchange::NowMs() {
  std::function<int64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clock = now_ms_;
  }
  return clock ? clock() : IdentifyClockMs();
}

int IdentifyExchange::GetIdentifyRequest(AutoBuffer&, AutoBuffer&, int32_t& cmdid) {
  // A CONNECT goes out: a connection attempt stands, whatever a route said.
  hub_.ReleaseRouteFailureStatus();
  hub_.SetIdentifyRequestTime(NowMs());
  cmdid = kConnectCmdId;
  return kIdentifyCheckNow;
}

bool IdentifyExchange::OnIdentifyResponse(const AutoBuffer& response_buffer, const AutoBuffer&) {
  // The code is the second byte, so a shorter answer holds none; it drops the connection without
  // requesting a route.
  if (response_buffer.Length() <= 1) {
    hub_.SetAuthed(false);
    hub_.SetConnectionStatus(kConnectionStatusUnconnected);
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(response_buffer.Ptr());
  uint8_t code = bytes[1];
  ConnectAckPayload payload;
  if (response_buffer.Length() >= 3) {
    // A payload that does not decode leaves every head and the time at 0.
    ConnectAckPayload decoded;
    if (decoded.unserializeFromPBData(bytes + 2, response_buffer.Length() - 2)) payload = decoded;
  }
  qinfo(kIdentifyExchangeTag).TSF("PROTO -> CONNACK code:%0", static_cast<int>(code));

  RouteRequester* requester = nullptr;
  ConnAckPulls pulls;
  {
    // Copies are taken so that a pull may itself call a setter here; the mutex is not recursive
    // and would deadlock if still held.
    std::lock_guard<std::mutex> lock(mutex_);
    requester = route_requester_;
    pulls = pulls_;
  }

  hub_.SetIdentifyRefused(code != kAccepted && code != kRejected);
  if (code == kAccepted) {
    // A server_time of 0, as after an unreadable payload, keeps the offset the hub already has.
    if (payload.server_time > 0) {
      int64_t now = NowMs();
      int64_t half = (now - hub_.identify_request_time()) / 2;
      hub_.SetServerDeltaTime(payload.server_time - now - half, half);
    }
    hub_.SetAuthed(true);
    hub_.SetConnectionStatus(kConnectionStatusConnected);
    if (pulls.checkFriendListHead) pulls.checkFriendListHead(payload.friend_head);
    if (pulls.checkFriendRequestHead) pulls.checkFriendRequestHead(payload.friend_request_head);
    if (pulls.pullMessages) pulls.pullMessages(kNoTargetHead, 0, false, payload.setting_head);
    if (pulls.pullDeliveries) pulls.pullDeliveries(payload.delivery_head, false);
    if (pulls.pullReads) pulls.pullReads(payload.read_head, false);
    return true;
  }
  if (code == kRejected) {
    // This path returns true as acceptance does, so the result alone does not mean authenticated.
    hub_.SetAuthed(false);
    hub_.SetConnectionStatus(kConnectionStatusRejected);
    return true;
  }
  if (code == kRedirect) {
    // The link comes back through the connect monitor, at the pace of failed
    // attempts, once the route answer has applied the new address: connecting
    // here at once turns a server that keeps redirecting into a storm.
    hub_.SetAuthed(true);
    if (requester != nullptr) requester->RequestRoute(true);
    hub_.SetConnectionStatus(kConnectionStatusUnconnected);
    return false;
  }
  hub_.SetAuthed(false);
  if (requester != nullptr) requester->RequestRoute(true);
  hub_.SetConnectionStatus(kConnectionStatusUnconnected);
  return false;
}

}  // namespace core::stn
