// Everything the session store stands on, handed to it at creation: its
// native IM bridge, the App API client factory, the network diagnosis, the
// app shell's services and the platform's (keychain, user defaults,
// notification center, the shared HTTP response cache and cookies, the main
// bundle and the observation registrar). The app passes the process's own; tests pass
// fakes (tests/support/session_store/session_store_test_dependencies.h).
#ifndef QUORVEL_SESSIONSTORE_QUORVELSESSIONSTOREDEPENDENCIES_H_
#define QUORVEL_SESSIONSTORE_QUORVELSESSIONSTOREDEPENDENCIES_H_

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/SessionStore/QuorvelAPIClientInterface.h"
#include "Quorvel/SessionStore/QuorvelAppShellInterface.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"
#include "Quorvel/SessionStore/QuorvelNetworkDiagnosticsInterface.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/localized_text.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/http/http_cookie_storage.h"
#include "platform/http/url_cache.h"
#include "platform/observation/observation_registrar.h"
#include "platform/security/keychain.h"

struct QuorvelSessionStoreDependencies {
  // Owned by the store for its life.
  std::shared_ptr<QuorvelNativeIMBridgeInterface> nativeIM;
  QuorvelAPIClientFactory makeAPIClient;
  // The rest outlive the store. Platform services left null are the
  // process's own once useProcessPlatformServices has run.
  QuorvelNetworkDiagnosticsInterface* diagnostics = nullptr;
  QuorvelAppShellInterface* appShell = nullptr;
  platform::security::Keychain* keychain = nullptr;
  platform::foundation::UserDefaults* userDefaults = nullptr;
  platform::foundation::NotificationCenter* notificationCenter = nullptr;
  platform::http::URLCache* urlCache = nullptr;
  // The App API's session is its cookies: they go at logout and expiry.
  platform::http::HTTPCookieStorage* cookieStorage = nullptr;
  const platform::foundation::Bundle* bundle = nullptr;
  // The operating system's version text; the device's own when unset.
  std::function<std::string()> systemVersion;
  platform::observation::ObservationRegistrar* registrar = nullptr;
  // The contacts' index letters need the transliteration into Latin. While
  // the process is still making it, this keeps the function given to run
  // (on any thread) once it is made and says true; otherwise says false.
  // The process's own preparation when unset.
  std::function<bool(std::function<void()>)> whenLatinTransformPrepared;

  void useProcessPlatformServices() {
    if (keychain == nullptr) keychain = &platform::security::Keychain::Default();
    if (userDefaults == nullptr) userDefaults = &platform::foundation::UserDefaults::Standard();
    if (notificationCenter == nullptr) {
      notificationCenter = &platform::foundation::NotificationCenter::Default();
    }
    if (urlCache == nullptr) urlCache = &platform::http::URLCache::Shared();
    if (cookieStorage == nullptr) cookieStorage = &platform::http::HTTPCookieStorage::Shared();
    if (bundle == nullptr) bundle = &platform::foundation::Bundle::Main();
    if (registrar == nullptr) registrar = &platform::observation::ObservationRegistrar::NoOp();
    if (!whenLatinTransformPrepared) {
      whenLatinTransformPrepared = &platform::foundation::WhenLatinTransformPrepared;
    }
  }
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELSESSIONSTOREDEPENDENCIES_H_
