// The web view on Qt WebEngine, the engine's module (quorvel_web_engine):
// the program opens it with its first web view. Each view has an off-the-record profile of
// its own (cache and cookies in memory, nothing written to disk), and its
// page refuses every navigation that is not http or https, whoever starts
// it; windows a page opens load in the same view. Whether a failed load had
// committed is judged by the error's kind: a refused, unreachable or
// unnamed host fails before any page shows, an HTTP error after. The
// engine's own error pages are off: the screen tells a failure in its words.
// Page and profile go when the application quits, the page first, before
// the engine shuts down with the toolkit.
#include <QCoreApplication>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

#include "platform/uikit/native_host.h"
#include "platform/uikit/qt_conversions.h"
#include "platform/web/engine/web_engine_module.h"
#include "platform/web/web_view.h"

namespace platform::web {
namespace {

bool IsWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

class EnginePage : public QWebEnginePage {
 public:
  explicit EnginePage(QWebEngineProfile* profile) : QWebEnginePage(profile, nullptr) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                               bool isMainFrame) override {
    if (IsWebScheme(url)) return true;
    // Frames inside a page may be blank or inline documents of that page.
    const QString scheme = url.scheme().toLower();
    return !isMainFrame && (scheme == "about" || scheme == "data");
  }
  QWebEnginePage* createWindow(WebWindowType /*type*/) override { return this; }
};

WebError ToWebError(const QWebEngineLoadingInfo& info, bool* committed) {
  WebError error;
  error.localizedDescription = uikit::FromQString(info.errorString());
  *committed = false;
  switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
      error.code = WebErrorCode::cannotConnect;
      break;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
      error.code = WebErrorCode::secureConnection;
      break;
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
      error.code = WebErrorCode::httpError;
      *committed = true;
      break;
    default:
      error.code = WebErrorCode::other;
      break;
  }
  // Chromium's "aborted": a newer load or a stop replaced this one.
  if (info.errorCode() == -3) error.code = WebErrorCode::cancelled;
  if (error.localizedDescription.empty()) error.localizedDescription = "网页加载失败";
  return error;
}

QWidget* MakeEngineWidget(uikit::UIView* view) {
  uikit::EnsureToolkit();
  return new uikit::Hosted<QWebEngineView>(view);
}

class WebEngineView : public WebView {
 public:
  WebEngineView() : WebView(uikit::ToNative(MakeEngineWidget(this))) {
    view_ = static_cast<QWebEngineView*>(ToQWidget(nativeWidget()));
    profile_ = new QWebEngineProfile();  // no storage name: off the record
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    page_ = new EnginePage(profile_);
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    view_->setPage(page_);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, view_,
                     [this] { releaseEngine(); });

    QObject::connect(page_, &QWebEnginePage::loadStarted, view_, [this] {
      loading_ = true;
      ignoring_ = false;
      notifyStarted();
      setProgress(0.1);
    });
    QObject::connect(page_, &QWebEnginePage::loadProgress, view_, [this](int percent) {
      if (loading_) setProgress(std::clamp(percent / 100.0, 0.1, 1.0));
    });
    QObject::connect(page_, &QWebEnginePage::urlChanged, view_,
                     [this](const QUrl&) { updateCanGoBack(); });
    QObject::connect(page_, &QWebEnginePage::loadingChanged, view_,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
  }

  ~WebEngineView() override { releaseEngine(); }

  void reload() override {
    if (page_ != nullptr && !page_->url().isEmpty()) page_->triggerAction(QWebEnginePage::Reload);
  }
  // The history's own step: the page's Back action is enabled only once the
  // engine has updated its actions, which a caller cannot wait for.
  void goBack() override {
    if (page_ != nullptr) page_->history()->back();
  }
  bool canGoBack() const override { return page_ != nullptr && page_->history()->canGoBack(); }
  std::string url() const override {
    return page_ != nullptr ? uikit::FromQString(page_->url().toString()) : std::string();
  }
  std::string title() const override {
    if (page_ == nullptr) return {};
    // Without a title of its own the engine names a page by its address.
    const QString title = page_->title();
    const QUrl url = page_->url();
    if (title == url.toString() || title == url.toString(QUrl::RemoveScheme).mid(2) ||
        title == url.toDisplayString()) {
      return {};
    }
    return uikit::FromQString(title);
  }
  double estimatedProgress() const override { return progress_; }
  bool isLoading() const override { return loading_; }

 protected:
  void startLoading(const std::string& url) override {
    ignoring_ = false;
    if (page_ != nullptr) page_->load(QUrl(uikit::ToQString(url)));
  }
  void stopCurrentLoad() override {
    if (page_ != nullptr) page_->triggerAction(QWebEnginePage::Stop);
  }
  void cancelLoading() override {
    // What the engine reports about the broken-off load is not news.
    ignoring_ = true;
    if (page_ != nullptr) page_->triggerAction(QWebEnginePage::Stop);
    if (loading_) {
      loading_ = false;
      setProgress(1);
    }
  }

 private:
  // The page goes before its profile, as the engine asks; both before the
  // engine itself shuts down at the application's end.
  void releaseEngine() {
    delete page_;
    page_ = nullptr;
    delete profile_;
    profile_ = nullptr;
  }

  void loadingChanged(const QWebEngineLoadingInfo& info) {
    if (page_ == nullptr) return;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    const bool current = info.url() == page_->requestedUrl() || info.url() == page_->url();
    if (ignoring_ || !current) return;
    loading_ = false;
    setProgress(1);
    updateCanGoBack();
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        notifyCommitted();
        notifyFinish();
        break;
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        notifyFail({WebErrorCode::cancelled, "已停止加载"});
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus: {
        bool committed = false;
        const WebError error = ToWebError(info, &committed);
        if (committed) notifyCommitted();
        notifyFail(error);
        break;
      }
      default:
        break;
    }
  }

  void setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    notifyEstimatedProgress(progress);
  }

  void updateCanGoBack() {
    const bool can = canGoBack();
    if (can == can_go_back_) return;
    can_go_back_ = can;
    notifyCanGoBack(can);
  }

  QWebEngineView* view_;
  QWebEngineProfile* profile_;
  EnginePage* page_;
  double progress_ = 0;
  bool loading_ = false;
  bool ignoring_ = false;
  bool can_go_back_ = false;
};

}  // namespace

}  // namespace platform::web

QUORVEL_MODULE_ENTRY(QuorvelWebEngineModule) {
  using namespace platform::web;
  static const WebEngineModule table{
      {WebEngineModule::kVersion},
      [] { return std::shared_ptr<WebView>(std::make_shared<WebEngineView>()); },
      [](WebView& view, const std::string& script) {
        auto* engine = dynamic_cast<QWebEngineView*>(ToQWidget(view.nativeWidget()));
        if (engine == nullptr) return false;
        engine->page()->runJavaScript(QString::fromStdString(script));
        return true;
      }};
  return &table;
}
