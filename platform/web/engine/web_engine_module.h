// The table of the web engine's module (quorvel_web_engine.so, made of
// web_engine_view.cc): the program links only the loader, so Qt WebEngine
// is loaded with the first web view rather than before the first window.
#ifndef PLATFORM_WEB_ENGINE_WEB_ENGINE_MODULE_H_
#define PLATFORM_WEB_ENGINE_WEB_ENGINE_MODULE_H_

#include <memory>
#include <string>

#include "platform/modules/loadable_module.h"
#include "platform/web/web_view.h"

namespace platform::web {

struct WebEngineModule : modules::ModuleTable {
  static constexpr int kVersion = 1;
  std::shared_ptr<WebView> (*makeView)();
  bool (*runPageScript)(WebView& view, const std::string& script);
};

}  // namespace platform::web

#endif  // PLATFORM_WEB_ENGINE_WEB_ENGINE_MODULE_H_
