// A web view for tests: it records what it is asked to do and keeps a
// history of the addresses it loaded; the test decides how each load ends.
// Address checks and the load time-out are the real view's (on the main
// queue's clock, so virtual in tests).
#ifndef PLATFORM_WEB_TESTING_FAKE_WEB_VIEW_H_
#define PLATFORM_WEB_TESTING_FAKE_WEB_VIEW_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_view.h"

namespace platform::web::testing {

class FakeWebView : public WebView {
 public:
  void reload() override {
    ++reloads;
    if (!history_.empty()) beginLoad(history_.back(), false);
  }
  void stopLoading() override {
    ++stops;
    loading_ = false;
  }
  void goBack() override {
    ++backs;
    if (history_.size() < 2) return;
    history_.pop_back();
    beginLoad(history_.back(), false);
    notifyCanGoBack(canGoBack());
  }
  bool canGoBack() const override { return history_.size() > 1; }
  std::string url() const override { return history_.empty() ? std::string() : history_.back(); }
  std::string title() const override { return title_; }
  double estimatedProgress() const override { return progress_; }
  bool isLoading() const override { return loading_; }

  // The page follows a link to |url| (no time-out, as a page's own load).
  void followLink(const std::string& url) {
    history_.push_back(url);
    beginLoad(url, false);
    notifyCanGoBack(canGoBack());
  }
  void setProgress(double progress) {
    progress_ = progress;
    notifyEstimatedProgress(progress);
  }
  // The load under way ends with a page titled |title|.
  void finishLoad(const std::string& title) {
    notifyCommitted();
    title_ = title;
    loading_ = false;
    setProgress(1);
    notifyFinish();
  }
  // The load under way fails, after its page started to show or before.
  void failLoad(const WebError& error, bool committed) {
    if (committed) notifyCommitted();
    loading_ = false;
    setProgress(1);
    notifyFail(error);
  }

  // Addresses given to load() that were started, in order.
  std::vector<std::string> loads;
  int reloads = 0;
  int stops = 0;
  int backs = 0;
  int cancels = 0;

 protected:
  void startLoading(const std::string& url) override {
    loads.push_back(url);
    history_.push_back(url);
    beginLoad(url, true);
    notifyCanGoBack(canGoBack());
  }
  void cancelLoading() override {
    ++cancels;
    loading_ = false;
  }

 private:
  void beginLoad(const std::string& /*url*/, bool fromLoad) {
    if (!fromLoad) notifyStarted();
    loading_ = true;
    title_.clear();
    setProgress(0.1);
  }

  std::vector<std::string> history_;
  std::string title_;
  double progress_ = 0;
  bool loading_ = false;
};

// While alive, every web view made is a FakeWebView, kept here newest last.
class FakeWebViews {
 public:
  FakeWebViews()
      : factory_([this] {
          auto view = std::make_shared<FakeWebView>();
          views.push_back(view);
          return std::shared_ptr<WebView>(view);
        }) {}

  std::vector<std::shared_ptr<FakeWebView>> views;

 private:
  ScopedWebViewFactory factory_;
};

}  // namespace platform::web::testing

#endif  // PLATFORM_WEB_TESTING_FAKE_WEB_VIEW_H_
