// The rules every web view keeps (address check, time-out), on the fake the
// screens' tests use, with the main queue on the virtual clock.
#include <gtest/gtest.h>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/web/testing/fake_web_view.h"

namespace platform::web {
namespace {

// Stores just the codes, split by whether the page had started to show.
class Failures : public WebNavigationDelegate {
 public:
  void didFailNavigation(WebView&, const WebError& e) override { committed.push_back(e.code); }
  void didFailProvisionalNavigation(WebView&, const WebError& e) override {
    provisional.push_back(e.code);
  }
  std::vector<WebErrorCode> committed;
  std::vector<WebErrorCode> provisional;
};

class WebViewRulesTest : public ::testing::Test {
 protected:
  WebViewRulesTest() : main_(clock_), scoped_(main_) {
    // The cast holds because views_, declared earlier, has already installed its factory, so
    // MakeWebView() returns a fake. Without it the view would be the engineless one.
    view_ = std::static_pointer_cast<testing::FakeWebView>(MakeWebView());
    view_->setNavigationDelegate(failures_);
  }
  void advance(double seconds) {
    // Moving the clock makes the time-outs due; running the loop then carries them out.
    clock_.Advance(dispatch::Seconds(seconds));
    main_.RunUntilIdle();
  }

  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_;
  dispatch::ScopedMainQueue scoped_;
  testing::FakeWebViews views_;
  std::shared_ptr<testing::FakeWebView> view_;
  std::shared_ptr<Failures> failures_ = std::make_shared<Failures>();
};

TEST_F(WebViewRulesTest, WebAddressesOnly) {
  struct Case {
    const char* url;
    bool loads;
  } cases[] = {
      {"https://discover.example.invalid/home", true},
      {"HTTP://127.0.0.1:8080", true},
      {"http://user@host/", true},
      {"file:///etc/passwd", false},
      {"data:text/html,x", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"https://:443/", false},
      {"http://a b/", false},
      {"discover.example.invalid", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsLoadableWebAddress(c.url), c.loads);
  }
}

TEST_F(WebViewRulesTest, ARefusalDoesNotDisturbTheLoadAfterIt) {
  view_->load({"file:///etc/passwd"});
  view_->load({"https://a.example.invalid/", 5});
  // Delivers the queued refusal while the second load is under way. No time has passed, so its 5
  // seconds are still to run.
  main_.RunUntilIdle();
  EXPECT_EQ(view_->loads, std::vector<std::string>{"https://a.example.invalid/"});
  EXPECT_EQ(failures_->provisional, std::vector<WebErrorCode>{WebErrorCode::unsupportedURL});
  // The second load keeps its time-out.
  advance(5);
  EXPECT_EQ(failures_->provisional,
            (std::vector<WebErrorCode>{WebErrorCode::unsupportedURL, WebErrorCode::timedOut}));
  EXPECT_FALSE(view_->isLoading());
}

TEST_F(WebViewRulesTest, AFinishedOrStoppedLoadHasNoTimeOut) {
  view_->load({"https://a.example.invalid/", 5});
  // Finishing reaches notifyFinish(), which ends the 5-second time-out; the 60 seconds below would
  // otherwise bring a timedOut failure.
  view_->finishLoad("A");
  view_->load({"https://b.example.invalid/", 5});
  view_->stopLoading();
  advance(60);
  EXPECT_TRUE(failures_->provisional.empty());
  EXPECT_TRUE(failures_->committed.empty());
  // Both loads entered the fake's history, and two entries are enough to go back.
  EXPECT_TRUE(view_->canGoBack());
  // A failure after the page showed is a navigation failure.
  view_->load({"https://c.example.invalid/"});
  // The true marks the page as showing first, which sends the error to didFailNavigation.
  view_->failLoad({WebErrorCode::httpError, "500"}, true);
  EXPECT_EQ(failures_->committed, std::vector<WebErrorCode>{WebErrorCode::httpError});
}

}  // namespace
}  // namespace platform::web
