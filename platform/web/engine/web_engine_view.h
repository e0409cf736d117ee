// The web view on Qt WebEngine, for the programs that show pages: the engine
// is a module opened with the first view made here (web_engine_module.h), so
// that a program loads it only once a page is shown. Screens and their tests
// link the interface.
#ifndef PLATFORM_WEB_ENGINE_WEB_ENGINE_VIEW_H_
#define PLATFORM_WEB_ENGINE_WEB_ENGINE_VIEW_H_

#include <memory>
#include <string>

#include "platform/web/web_view.h"

namespace platform::web {

// A web view on the engine, with an off-the-record profile of its own; the
// engineless view (MakeEnginelessWebView) when the module cannot be opened.
std::shared_ptr<WebView> MakeWebEngineView();

// The factory to install for the program's lifetime:
//   static platform::web::ScopedWebViewFactory web(platform::web::WebEngineViewFactory());
WebViewFactory WebEngineViewFactory();

// For tests that act as the page would (a click on a link): runs |script|
// in |view|'s page. False when the view is not the engine's.
bool RunPageScript(WebView& view, const std::string& script);

}  // namespace platform::web

#endif  // PLATFORM_WEB_ENGINE_WEB_ENGINE_VIEW_H_
