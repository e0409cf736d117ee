// The app's own session parts over the real core, as its context builds
// them: the native IM bridge on the network service and the IM client
// bridge, and the session store on that bridge with the real App API client.
// Keychain, user defaults, bundle and app shell are the caller's (memory or
// files, as a test or a child process wants them).
#ifndef TESTS_E2E_REAL_SESSION_PARTS_H_
#define TESTS_E2E_REAL_SESSION_PARTS_H_

#include <memory>
#include <string>
#include <utility>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/notification_center.h"

namespace qtest::e2e {

inline std::shared_ptr<QuorvelNativeIMBridge> MakeRealBridge(
    std::shared_ptr<QuorvelNetworkService> network) {
  QuorvelNativeIMBridge::Services services;
  services.networkService = std::move(network);
  services.imService = &QuorvelIMService::sharedQuorvelIMService();
  services.notificationCenter = &platform::foundation::NotificationCenter::Default();
  services.startLog = [] {};
  services.writeLog = [](const std::string&) {};
  return QuorvelNativeIMBridge::create(services);
}

// The store posts on the default center, where the screens listen.
template <class AppShell, class Keychain, class Defaults, class Bundle>
std::shared_ptr<QuorvelSessionStore> MakeRealStore(std::shared_ptr<QuorvelNativeIMBridge> bridge,
                                                   AppShell& appShell, Keychain& keychain,
                                                   Defaults& defaults, Bundle& bundle) {
  QuorvelSessionStoreDependencies d;
  d.nativeIM = std::make_shared<QuorvelNativeIMBridgeAdapter>(std::move(bridge));
  d.makeAPIClient = QuorvelAPIClientAdapter::Factory();
  d.appShell = &appShell;
  d.keychain = &keychain;
  d.userDefaults = &defaults;
  d.notificationCenter = &platform::foundation::NotificationCenter::Default();
  d.bundle = &bundle;
  return QuorvelSessionStore::create(std::move(d));
}

}  // namespace qtest::e2e

#endif  // TESTS_E2E_REAL_SESSION_PARTS_H_
