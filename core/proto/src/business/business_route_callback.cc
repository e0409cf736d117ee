#include "core/proto/src/business/business_route_callback.h"

#include "core/app/app.h"
#include "core/baseevent/baseevent.h"
#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

constexpr const char* kTag = "";

constexpr int kKeyMismatchCode = 1;
constexpr int kTokenInvalidCode = 6;
constexpr int kRejectedCode = 245;

}  // namespace

int BusinessRouteCallback::StatusForFailure(int error_code) {
  switch (error_code) {
    case kKeyMismatchCode:
      return kConnectionStatusSecretKeyMismatch;
    case kTokenInvalidCode:
      return kConnectionStatusTokenIncorrect;
    case kRejectedCode:
      return kConnectionStatusRejected;
    default:
      return kConnectionStatusUnconnected;
  }
}

void BusinessRouteCallback::onPublished(const unsigned char* data, size_t len) {
  RouteResponse answer;
  UserServerAddress route;
  if (len > 0 && answer.unserializeFromPBData(data, len)) {
    route.host = answer.server_host;
    route.longPort = answer.long_port;
    route.shortPort = answer.short_port;
  }
  // A port outside 1..65535 would be narrowed into another one: refused.
  if (!IsUsableRoute(route)) {
    qerror(kTag).TSF("PROTO -> route answer unusable, host:%0, long port:%1, short port:%2",
                     route.host, route.longPort, route.shortPort);
    StnCallBack::Instance()->SetRouteFailureStatus(kConnectionStatusUnconnected);
    delete this;
    return;
  }
  route.updateDt = RouteClockSeconds();
  BusinessState& state = BusinessState::Instance();
  state.setCachedRoute(route);
  DB2::Instance()->UpdateUserServerAddress(state.currentUserId(), route);
  // After a refused CONNACK the connect monitor brings the link back at its
  // pace; connecting here at once would meet the next refusal at once.
  ApplyRoute(route, !StnCallBack::Instance()->identify_refused());
  core::baseevent::OnForeground(true);

  MessageDB* store = MessageDB::Instance();
  TUserInfo me = store->getUserInfo(core::app::GetAccountUserName(), "", false);
  // No row of our own yet: the first login on this device.
  if (me.userId.empty()) store->GetMyFriendList(false);
  delete this;
}

void BusinessRouteCallback::onPublishFailure(int error_code) {
  qinfo(kTag).TSF("PROTO -> route request failed:%0", error_code);
  StnCallBack::Instance()->SetRouteFailureStatus(StatusForFailure(error_code));
  delete this;
}

BusinessRouteCallback::~BusinessRouteCallback() { BusinessState::Instance().clearRouteRequested(); }

}  // namespace core::stn
