// The application's life as the core sees it: process-wide signals for create,
// destroy, crashes, foreground, network changes and traffic, and the entry
// points the bridge calls to fire them.
#ifndef CORE_BASEEVENT_BASEEVENT_H_
#define CORE_BASEEVENT_BASEEVENT_H_

#include <boost/signals2.hpp>
#include <cstdint>

namespace core::baseevent {

boost::signals2::signal<void()>& GetSignalOnCreate();
boost::signals2::signal<void()>& GetSignalOnDestroy();
boost::signals2::signal<void(int signum)>& GetSignalOnSignalCrash();
boost::signals2::signal<void()>& GetSignalOnExceptionCrash();
boost::signals2::signal<void(bool isforeground)>& GetSignalOnForeground();
boost::signals2::signal<void()>& GetSignalOnNetworkChange();
boost::signals2::signal<void(const char* tag, int64_t send, int64_t recv)>&
GetSignalOnNetworkDataChange();

void OnCreate();
void OnDestroy();
// Entering the foreground before the IM protocol knows its server asks for the
// route instead; the protocol reports the foreground itself once it has one.
void OnForeground(bool isforeground);
void OnNetworkChange();

// How the entry points reach the IM protocol's route, which lives above the
// core: whether it has stored a server host, and its route request. The
// protocol sets them when its code is initialised; unset, the host counts as
// known and no route is requested.
struct RouteHooks {
  bool (*has_server_host)() = nullptr;
  void (*request_route)(bool force) = nullptr;
};
void SetRouteHooks(const RouteHooks& hooks);

}  // namespace core::baseevent

#endif  // CORE_BASEEVENT_BASEEVENT_H_
