// One of every fake the session store stands on, wired together (the
// bridge's IM and network services are the recording ones), and the
// dependencies that name them. Platform services are the in-memory ones and
// a bundle of the test's choosing.
#ifndef TESTS_SUPPORT_SESSION_STORE_SESSION_STORE_TEST_DEPENDENCIES_H_
#define TESTS_SUPPORT_SESSION_STORE_SESSION_STORE_TEST_DEPENDENCIES_H_

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStoreDependencies.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "platform/observation/testing/recording_observation_registrar.h"
#include "platform/security/testing/memory_keychain.h"
#include "tests/support/session_store/recording_api_client.h"
#include "tests/support/session_store/recording_app_shell.h"
#include "tests/support/session_store/recording_im_service.h"
#include "tests/support/session_store/recording_native_im_bridge.h"
#include "tests/support/session_store/recording_network_diagnostics.h"
#include "tests/support/session_store/recording_network_service.h"

class SessionStoreTestDependencies {
 public:
  // |bundle_info| is the bundle's information dictionary as JSON.
  explicit SessionStoreTestDependencies(
      const std::string& bundle_info = R"({"CFBundleIdentifier": "velmora.next",
                                           "CFBundleShortVersionString": "1.2.3"})")
      : bundle(bundle_info, std::nullopt),
        bridge(std::make_shared<RecordingNativeIMBridge>()),
        apiClients(std::make_shared<std::vector<std::shared_ptr<RecordingAPIClient>>>()) {
    bridge->im = &im;
    bridge->network = &network;
  }

  QuorvelSessionStoreDependencies dependencies() {
    QuorvelSessionStoreDependencies d;
    d.nativeIM = bridge;
    d.makeAPIClient = RecordingAPIClient::Factory(apiClients);
    d.diagnostics = &diagnostics;
    d.appShell = &appShell;
    d.keychain = &keychain;
    d.userDefaults = &userDefaults;
    d.notificationCenter = &notificationCenter;
    d.urlCache = &urlCache;
    d.cookieStorage = &cookies;
    d.bundle = &bundle;
    d.systemVersion = [this] { return systemVersion; };
    d.registrar = &registrar;
    return d;
  }

  // Drops every call the fakes still hold unanswered. A waiting task holds
  // the store, and its unanswered call holds the task: a fixture calls this,
  // then runs the main queue, before it goes, so that both are let go.
  void dropPendingRequests() {
    for (const auto& client : *apiClients) client->log.clear();
    im.log.clear();
  }

  // The client the store made last; null before it made one.
  RecordingAPIClient* lastAPIClient() const {
    return apiClients->empty() ? nullptr : apiClients->back().get();
  }

  platform::foundation::Bundle bundle;
  // What the store reads as the operating system's version.
  std::string systemVersion = "17.4";
  RecordingIMService im;
  RecordingNetworkService network;
  std::shared_ptr<RecordingNativeIMBridge> bridge;
  std::shared_ptr<std::vector<std::shared_ptr<RecordingAPIClient>>> apiClients;
  RecordingNetworkDiagnostics diagnostics;
  RecordingAppShell appShell;
  platform::security::MemoryKeychain keychain;
  platform::foundation::MemoryUserDefaults userDefaults;
  platform::foundation::NotificationCenter notificationCenter;
  platform::http::URLCache urlCache;
  platform::http::HTTPCookieStorage cookies;
  platform::observation::RecordingObservationRegistrar registrar;
};

#endif  // TESTS_SUPPORT_SESSION_STORE_SESSION_STORE_TEST_DEPENDENCIES_H_
