/*
 * Keeps the transport pointed at the IM server: Connect records the route server and applies a
 * usable cached route at once, while RequestRoute asks the route server for a new one and leaves
 * the answer to a BusinessRouteCallback. Both read the current user's stored route and judge its
 * age by RouteClockSeconds, which a replaced clock can steer. BusinessState holds the route
 * server's host and the flag that keeps requests to one at a time, so a request can go out only
 * after a route server has been set.
 */
#include "core/proto/src/business/route.h"

#include <ctime>
#include <mutex>

#include "core/app/app.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/business_route_callback.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"

namespace core::stn {
namespace {

constexpr int32_t kPushTypeLimit = 16;
constexpr int32_t kMaxPort = 65535;

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<int64_t()>& Clock() {
  static std::function<int64_t()> clock;
  return clock;
}

class RouteRequesterEntry : public RouteRequester {
 public:
  void RequestRoute(bool force) override { core::stn::RequestRoute(force); }
};

std::string RouteRequestBytes() {
  core::app::DeviceInfo device = core::app::GetDeviceInfo();
  RouteRequest request;
  request.application_name = device.appname;
  request.client_platform = device.platform;
  request.push_provider_type = device.pushtype < kPushTypeLimit ? device.pushtype : 0;
  request.device_name = device.devicename;
  request.device_version = device.systemversion;
  request.device_model = device.devicemodel;
  request.language = device.language;
  request.carrier_name = device.carriername;
  request.application_version = device.appversion;
  request.sdk_version = device.sdkversion;
  return request.serializeToPBData();
}

}  // namespace

void SetRouteClock(std::function<int64_t()> nowSeconds) {
  std::lock_guard<std::mutex> lock(ClockMutex());
  Clock() = std::move(nowSeconds);
}

int64_t RouteClockSeconds() {
  // The function is copied under the lock and called after its release, so a clock that itself
  // calls SetRouteClock does not deadlock.
  std::function<int64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(ClockMutex());
    clock = Clock();
  }
  return clock ? clock() : static_cast<int64_t>(time(nullptr));
}

RouteRequester* ProcessRouteRequester() {
  static RouteRequesterEntry entry;
  return &entry;
}

bool IsUsableRoute(const UserServerAddress& route) {
  // The upper bound keeps the casts to uint16_t in ApplyRoute lossless; 65536 would otherwise turn
  // into port 0.
  return !route.host.empty() && route.longPort > 0 && route.longPort <= kMaxPort &&
         route.shortPort > 0 && route.shortPort <= kMaxPort;
}

void ApplyRoute(const UserServerAddress& route, bool connect) {
  StnCallBack* hub = StnCallBack::Instance();
  hub->SetAuthed(true);
  SetShortLinkAddress(static_cast<uint16_t>(route.shortPort), "");
  SetLongLinkAddress(route.host, {static_cast<uint16_t>(route.longPort)}, "");
  BusinessState::Instance().setImServerHost(route.host);
  if (!connect) return;
  // The kept route failure status has to end before the link is woken, or it would hide the status
  // of the new attempt.
  hub->ReleaseRouteFailureStatus();
  MakeSureLongLinkConnected();
}

bool Connect(const std::string& host, uint16_t port) {
  BusinessState& state = BusinessState::Instance();
  state.setRouteServer(host, port);
  // Holds until ApplyRoute below replaces it with the short port of a usable cached route.
  SetShortLinkAddress(port, "");

  UserServerAddress cached = DB2::Instance()->GetUserServerAddress(state.currentUserId());
  state.setCachedRoute(cached);
  if (IsUsableRoute(cached)) {
    ApplyRoute(cached);
    // At 3600 s nothing is asked, at 3601 s a request goes out while the old route is already in
    // use. It is forced because an unforced one would be spared by a route this young.
    if (RouteClockSeconds() - cached.updateDt > kRouteRefreshAgeSeconds) RequestRoute(true);
  }
  // Without a server host this only asks for the route.
  core::baseevent::OnForeground(true);

  DB2* db = DB2::Instance();
  // Read before it is cleared, so a second Connect returns false.
  bool created = db->newDatabase();
  db->setNewDatabase(false);
  return created;
}

void RequestRoute(bool force) {
  BusinessState& state = BusinessState::Instance();
  // This look at the flag only saves work; markRouteRequested below settles which thread sends.
  if (state.routeRequested() || state.routeServerHost().empty() || !state.hasLongLinkPassword()) {
    return;
  }
  if (!force) {
    UserServerAddress cached = DB2::Instance()->GetUserServerAddress(state.currentUserId());
    if (IsUsableRoute(cached) && RouteClockSeconds() - cached.updateDt < kRouteExpiryAgeSeconds) {
      return;
    }
  }
  // Another thread may have got here first.
  if (!state.markRouteRequested()) return;
  PublishRawData(RouteRequestBytes(), new BusinessRouteCallback(), kTopicRoute, false, true, true,
                 state.routeServerHost());
}

}  // namespace core::stn
