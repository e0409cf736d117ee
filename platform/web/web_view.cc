/*
 * Holds what web views share whatever engine draws them: the address check, the time-out of a
 * load, and the passing on of news to observers and delegate. load() checks the address, hands it
 * to the implementation's startLoading() and arms a timer on the main queue; the implementation
 * answers through the notify methods, where a finish or a failure disarms it. Queued work holds
 * the view weakly, so a view may go while a task is waiting. MakeWebView() picks the
 * implementation, falling back to one that fails every load.
 */
#include "platform/web/web_view.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/dispatch/global_queues.h"

namespace platform::web {

// Held by shared_ptr so that an observation can refer to it weakly and outlive its view. The map's
// key is what an observation erases when it ends.
struct WebView::Observers {
  int next = 0;
  std::map<int, std::function<void(double)>> progress;
  std::map<int, std::function<void(bool)>> canGoBack;
};

namespace {

// Lets go of one observer when the last copy of the observation goes.
template <class Map>
WebObservation Observe(const std::shared_ptr<WebView::Observers>& observers,
                       Map WebView::Observers::*map, typename Map::mapped_type observer);

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// A view for programs that installed no engine: it shows nothing, and every
// load fails as if the address were not reachable.
class NoEngineWebView : public WebView {
 public:
  void reload() override {}
  void goBack() override {}
  bool canGoBack() const override { return false; }
  std::string url() const override { return {}; }
  std::string title() const override { return {}; }
  double estimatedProgress() const override { return 0; }
  bool isLoading() const override { return false; }

 protected:
  void startLoading(const std::string& /*url*/) override {
    // Queued, because load() arms the time-out after this returns: a failure told at once would
    // leave that timer running, and it would report a second failure.
    std::weak_ptr<UIView> weak = weak_from_this();
    dispatch::MainQueue().Async([weak] {
      if (auto self = std::static_pointer_cast<NoEngineWebView>(weak.lock()))
        self->notifyFail({WebErrorCode::cannotConnect, "no web engine in this program"});
    });
  }
  void cancelLoading() override {}
  void stopCurrentLoad() override {}
};

}  // namespace

WebView::~WebView() { timeout_.Cancel(); }

bool IsLoadableWebAddress(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return false;
  const std::string scheme = Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  const size_t host_start = colon + 3;
  const size_t host_end = url.find_first_of("/?#", host_start);
  std::string authority = url.substr(
      host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  if (authority.empty() || authority[0] == ':') return false;
  // Looks at the authority alone; a space later in the address does not refuse it.
  return std::none_of(authority.begin(), authority.end(),
                      [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
}

void WebView::load(const WebRequest& request) {
  endTimeout();
  std::weak_ptr<UIView> weak = weak_from_this();
  if (!IsLoadableWebAddress(request.url)) {
    // A refused address still breaks off the load under way, whose time-out has ended above.
    cancelLoading();
    // Straight to the delegate: a load started meanwhile keeps its state.
    dispatch::MainQueue().Async([weak, url = request.url] {
      // notifyFail() would not do here: it ends the current time-out, which by now may belong to a
      // newer load.
      auto self = std::static_pointer_cast<WebView>(weak.lock());
      auto delegate = self ? self->navigationDelegate() : nullptr;
      if (delegate)
        delegate->didFailProvisionalNavigation(
            *self, {WebErrorCode::unsupportedURL, "不支持的网址：" + url});
    });
    return;
  }
  committed_ = false;
  startLoading(request.url);
  timeout_ = dispatch::MainQueue().AsyncAfter(dispatch::Seconds(request.timeoutInterval), [weak] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (self == nullptr) return;
    // The handle is dropped first, so that notifyFail() does not cancel the task now running. The
    // load is broken off before the delegate hears of it, so a new load begun in the callback is
    // not cancelled.
    self->timeout_ = {};
    self->cancelLoading();
    self->notifyFail({WebErrorCode::timedOut, "请求超时"});
  });
}

void WebView::stopLoading() {
  endTimeout();
  stopCurrentLoad();
}

void WebView::endTimeout() {
  timeout_.Cancel();
  timeout_ = {};
}

WebObservation WebView::observeEstimatedProgress(std::function<void(double)> observer) {
  if (observers_ == nullptr) observers_ = std::make_shared<Observers>();
  return Observe(observers_, &Observers::progress, std::move(observer));
}

WebObservation WebView::observeCanGoBack(std::function<void(bool)> observer) {
  if (observers_ == nullptr) observers_ = std::make_shared<Observers>();
  return Observe(observers_, &Observers::canGoBack, std::move(observer));
}

void WebView::notifyEstimatedProgress(double progress) {
  if (observers_ == nullptr) return;
  // A copy: an observer may end observations while being told.
  auto observers = observers_->progress;
  for (auto& [id, observer] : observers) observer(progress);
}

void WebView::notifyCanGoBack(bool canGoBack) {
  if (observers_ == nullptr) return;
  auto observers = observers_->canGoBack;
  for (auto& [id, observer] : observers) observer(canGoBack);
}

void WebView::notifyFinish() {
  // Before the delegate is told: it may call load() from the callback, and that load's new timer
  // must stay.
  endTimeout();
  if (auto delegate = navigationDelegate()) delegate->didFinishNavigation(*this);
}

void WebView::notifyFail(const WebError& error) {
  endTimeout();
  auto delegate = navigationDelegate();
  if (delegate == nullptr) return;
  if (committed_) {
    delegate->didFailNavigation(*this, error);
  } else {
    delegate->didFailProvisionalNavigation(*this, error);
  }
}

namespace {

template <class Map>
WebObservation Observe(const std::shared_ptr<WebView::Observers>& observers,
                       Map WebView::Observers::*map, typename Map::mapped_type observer) {
  // Numbers are not reused, so a late release cannot erase another observer.
  const int id = observers->next++;
  ((*observers).*map)[id] = std::move(observer);
  std::weak_ptr<WebView::Observers> weak = observers;
  // The pointer is null but the deleter still runs when the last copy goes. Such an observation
  // compares equal to nullptr even while it is active, so don't test it to see whether one is
  // held.
  return std::shared_ptr<void>(nullptr, [weak, map, id](void*) {
    if (auto alive = weak.lock()) ((*alive).*map).erase(id);
  });
}

}  // namespace

std::shared_ptr<WebView> MakeWebView() {
  // An installed factory may itself be an empty function, which would throw when called.
  if (WebViewFactory* factory = ScopedWebViewFactory::Current(); factory != nullptr && *factory)
    return (*factory)();
  return MakeEnginelessWebView();
}

std::shared_ptr<WebView> MakeEnginelessWebView() { return std::make_shared<NoEngineWebView>(); }

}  // namespace platform::web
