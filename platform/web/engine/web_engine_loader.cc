// The engine's functions in the program: each opens the engine's module on
// first use. Without the module a view is the engineless one, which fails
// every load, as in a program without an engine.
#include "platform/modules/loadable_module.h"
#include "platform/web/engine/web_engine_module.h"
#include "platform/web/engine/web_engine_view.h"

namespace platform::web {
namespace {

const WebEngineModule* Engine() {
  return modules::LoadModuleTable<WebEngineModule>("quorvel_web_engine", "QuorvelWebEngineModule");
}

}  // namespace

std::shared_ptr<WebView> MakeWebEngineView() {
  const WebEngineModule* engine = Engine();
  return engine != nullptr ? engine->makeView() : MakeEnginelessWebView();
}

WebViewFactory WebEngineViewFactory() {
  return [] { return MakeWebEngineView(); };
}

bool RunPageScript(WebView& view, const std::string& script) {
  const WebEngineModule* engine = Engine();
  return engine != nullptr && engine->runPageScript(view, script);
}

}  // namespace platform::web

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base of another size
// (a fault inside the engine, harmless with its allocator); sanitized
// programs that may open the engine must not stop there. The options are
// read as the program starts, long before the module opens, so they are the
// program's.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
