// A view that shows web pages. Every view keeps what pages store (cookies,
// caches, local storage) in memory only, loads only http and https
// addresses, and ends a load that has not finished within the request's
// time-out. Main thread only; delegate calls and observations arrive on the
// main queue.
#ifndef PLATFORM_WEB_WEB_VIEW_H_
#define PLATFORM_WEB_WEB_VIEW_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/task_handle.h"
#include "platform/foundation/scoped_override.h"
#include "platform/uikit/view.h"

namespace platform::web {

struct WebRequest {
  std::string url;
  double timeoutInterval = 60;  // seconds
};

enum class WebErrorCode {
  unsupportedURL,    // not an http or https address
  timedOut,          // the request's time-out passed
  cannotConnect,     // the host could not be reached or named
  secureConnection,  // the certificate was refused
  cancelled,         // stopped, or replaced by another load
  httpError,         // the server answered with an error status
  other,
};

struct WebError {
  WebErrorCode code = WebErrorCode::other;
  std::string localizedDescription;
};

class WebView;

class WebNavigationDelegate {
 public:
  virtual ~WebNavigationDelegate() = default;
  virtual void didFinishNavigation(WebView& /*view*/) {}
  // A load failed after its page had started to show.
  virtual void didFailNavigation(WebView& /*view*/, const WebError& /*error*/) {}
  // A load failed before any page of it showed (refused address, no answer,
  // time-out).
  virtual void didFailProvisionalNavigation(WebView& /*view*/, const WebError& /*error*/) {}
};

// Ends its observation when let go of.
using WebObservation = std::shared_ptr<void>;

class WebView : public uikit::UIView {
 public:
  ~WebView() override;

  // Loads |request|; an address other than http or https loads nothing and
  // fails provisionally on the main queue. A load that has not finished when
  // the request's time-out has passed on the main queue's clock is stopped
  // and fails with timedOut.
  void load(const WebRequest& request);
  // Loads the current page again; nothing without one.
  virtual void reload() = 0;
  // Stops the load under way (its time-out ends with it).
  void stopLoading();
  virtual void goBack() = 0;
  virtual bool canGoBack() const = 0;
  // The page's address; empty before the first load.
  virtual std::string url() const = 0;
  virtual std::string title() const = 0;
  // 0 to 1 for the load under way; 1 once it ended.
  virtual double estimatedProgress() const = 0;
  virtual bool isLoading() const = 0;

  // Held weakly.
  void setNavigationDelegate(std::weak_ptr<WebNavigationDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return delegate_.lock(); }
  void setAllowsBackForwardNavigationGestures(bool allows) { back_forward_gestures_ = allows; }
  bool allowsBackForwardNavigationGestures() const { return back_forward_gestures_; }

  // |observer| gets each new value of the estimated progress, or of
  // can-go-back, until the returned observation is let go of.
  WebObservation observeEstimatedProgress(std::function<void(double)> observer);
  WebObservation observeCanGoBack(std::function<void(bool)> observer);

 protected:
  WebView() = default;
  explicit WebView(uikit::NativeWidget* widget) : UIView(widget, nullptr) {}

  // Implementations: start loading |url| (already checked) for load(), and
  // break off the load under way without reporting it.
  virtual void startLoading(const std::string& url) = 0;
  virtual void cancelLoading() = 0;
  // What stopLoading asks of the engine: the load ends as stopped.
  virtual void stopCurrentLoad() = 0;

  // Implementations tell what happened; each reaches the observers and the
  // delegate at once. A finish or failure ends the time-out of the load.
  void notifyEstimatedProgress(double progress);
  void notifyCanGoBack(bool canGoBack);
  // A load began (also one the page started), and its page started to show.
  void notifyStarted() { committed_ = false; }
  void notifyCommitted() { committed_ = true; }
  void notifyFinish();
  void notifyFail(const WebError& error);

 public:
  // The observers of one view; defined with the view's code.
  struct Observers;

 private:
  void endTimeout();

  std::weak_ptr<WebNavigationDelegate> delegate_;
  std::shared_ptr<Observers> observers_;
  dispatch::TaskHandle timeout_;
  bool committed_ = false;
  bool back_forward_gestures_ = false;
};

// Whether |url| is an http or https address with a host: the only ones a
// web view loads.
bool IsLoadableWebAddress(const std::string& url);

using WebViewFactory = std::function<std::shared_ptr<WebView>()>;
using ScopedWebViewFactory = foundation::ScopedOverride<WebViewFactory>;

// A new web view from the innermost installed factory (the program installs
// the engine's, engine/web_engine_view.h; tests a fake), else one that shows
// nothing and fails every load.
std::shared_ptr<WebView> MakeWebView();
// The view of a program without an engine: it shows nothing and fails every
// load as unreachable.
std::shared_ptr<WebView> MakeEnginelessWebView();

}  // namespace platform::web

#endif  // PLATFORM_WEB_WEB_VIEW_H_
