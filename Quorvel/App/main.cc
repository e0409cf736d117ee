// quorvel: the app. The deployment's settings come from the environment
// (scripts/run makes them): QUORVEL_IM_BUILTIN_KEY, the IM payload key the
// IM server shares; QUORVEL_LOG_PUBLIC_KEY, the log reader's public key;
// QUORVEL_API_BASE_URL, the App API; QUORVEL_HOME, the app's folders.
#include <memory>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/App/AppDelegate.h"
#include "platform/foundation/localized_text.h"
#include "platform/uikit/application.h"
#include "platform/web/engine/web_engine_view.h"

int main(int argc, char** argv) {
  // The contacts' index letters need the transliteration's rules, which take
  // longer to make than the rest of the start: they are made meanwhile, and
  // the contacts are read once they are (or when their screen is shown).
  platform::foundation::PrepareLatinTransform();
  // Before any connect; without a key the app still starts, and the log says
  // why a login cannot reach the IM server.
  QuorvelNetworkService::startProtocol();
  // Web views of the program are the engine's; the screens only know the
  // interface. Run as root, the engine starts only when the launch
  // environment switches its sandbox off (QTWEBENGINE_DISABLE_SANDBOX=1).
  platform::web::ScopedWebViewFactory webViews(platform::web::WebEngineViewFactory());
  return platform::uikit::UIApplicationMain(argc, argv, std::make_unique<AppDelegate>());
}
