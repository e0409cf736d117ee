// Finding the IM server. Connect is given the route server, applies the
// user's cached route (waking the long link) and otherwise leaves it to the
// foreground entry to ask; RequestRoute asks the route server over the short
// link ("/route", topic "ROUTE") for the IM server's host and ports, unless a
// request is outstanding, nobody is logged in or the cached route is younger
// than twelve hours. The answer is applied and stored by
// BusinessRouteCallback.
#ifndef CORE_PROTO_SRC_BUSINESS_ROUTE_H_
#define CORE_PROTO_SRC_BUSINESS_ROUTE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/stn_callback_handlers.h"

namespace core::stn {

// A cached route older than this is refreshed when Connect applies it.
constexpr int64_t kRouteRefreshAgeSeconds = 3600;
// A cached route this old or older no longer spares a route request.
constexpr int64_t kRouteExpiryAgeSeconds = 43201;

// True once after the schema upgrade made the user's database anew.
bool Connect(const std::string& host, uint16_t port);
void RequestRoute(bool force);

// A route whose host is set and whose ports are real TCP ports.
bool IsUsableRoute(const UserServerAddress& route);
// Points the transport at |route| and, unless |connect| is false, wakes the
// long link.
void ApplyRoute(const UserServerAddress& route, bool connect = true);

// Seconds since 1970 as the route rules read them; empty restores the wall
// clock.
void SetRouteClock(std::function<int64_t()> nowSeconds);
int64_t RouteClockSeconds();

// RequestRoute for the callback hub and the identify exchange.
RouteRequester* ProcessRouteRequester();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_ROUTE_H_
