// The process's context: its session store on the real neighbours (the
// native IM bridge, the App API client, the network diagnosis and the app
// shell's services) and the process's platform services.
#include "LegacyIM/Service/QuorvelContentRegistration.h"
#include "Quorvel/App/QuorvelAppShellServices.h"
#include "Quorvel/AppShell/AppContext.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelNetworkDiagnosticsAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

AppContext& AppContext::shared() {
  // Lives as long as the process; never released, so nothing runs at exit.
  static AppContext* context = [] {
    AppSettings& settings = AppSettings::shared();
    static auto* services = new QuorvelAppShellServices(settings);
    static auto* diagnostics = new QuorvelNetworkDiagnosticsAdapter();
    // Before the IM front exists: without its content classes every message
    // the link brings reads as an unknown kind.
    QuorvelContentRegistration::registerContentClasses();
    QuorvelSessionStoreDependencies dependencies;
    dependencies.nativeIM =
        std::make_shared<QuorvelNativeIMBridgeAdapter>(QuorvelNativeIMBridge::create());
    dependencies.makeAPIClient = QuorvelAPIClientAdapter::Factory();
    dependencies.diagnostics = diagnostics;
    dependencies.appShell = services;
    return new AppContext(QuorvelSessionStore::create(std::move(dependencies)), settings);
  }();
  return *context;
}
