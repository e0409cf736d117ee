/*
 * Drives a real engine view against a local HTTP server and checks what its delegate and observers
 * are told. The fixture gives the server its pages, shows the view in a window and collects each
 * report in vectors; a test then loads an address, pumps events until those vectors or the view's
 * state show the result, and compares. Page loads run in real time, while the time-out test moves
 * the driver's clock by hand. The last test does without the fixture and makes its view where no
 * module can be opened.
 */
#include "platform/web/engine/web_engine_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/modules/testing/without_modules.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::web {
namespace {

// The engine's sandbox cannot start as root (CI's containers): only then
// does the test's environment switch it off, before the engine starts.
const bool kSandboxChosen = [] {
  // The last argument, 0, leaves a value already in the environment as it is.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  return true;
}();

// The test server answers one request per connection: every answer says so,
// or the engine would send its next request on a connection nobody reads.
std::string Answer(const std::string& status, const std::string& html) {
  // Content-Length counts bytes, which std::string::size() gives whatever the encoding of |html|;
  // the empty line after the headers is needed even when the body is empty, as in the 404 answer.
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
}

std::string Page(const std::string& title, const std::string& body) {
  return Answer("200 OK",
                "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>");
}

// Keeps reports apart by callback, so a test can tell a failure before the page showed from one
// after it. The title is read inside the callback, so finished holds what each page was called
// when it ended, and its size counts the finishes.
class Recorder : public WebNavigationDelegate {
 public:
  void didFinishNavigation(WebView& view) override { finished.push_back(view.title()); }
  void didFailNavigation(WebView&, const WebError& error) override { failed.push_back(error); }
  void didFailProvisionalNavigation(WebView&, const WebError& error) override {
    provisional.push_back(error);
  }
  std::vector<std::string> finished;
  std::vector<WebError> failed;
  std::vector<WebError> provisional;
};

// The server's handler is set before the view exists, and the view is put into a shown controller
// before a test loads anything.
class WebEngineViewTest : public ::testing::Test {
 protected:
  WebEngineViewTest() {
    server_.SetHandler([](const qtest::HttpTestServer::Request& request) {
      qtest::HttpTestServer::Reply reply;
      if (request.url == "/one") {
        reply.raw = Page("First page", "<a id='next' href='/two'>next</a>");
      } else if (request.url == "/two") {
        reply.raw = Page("Second page", "<p>two</p>");
      } else if (request.url == "/silent") {
        // The request is taken but gets no answer, which leaves the load open until its time-out.
        reply.silent = true;
      } else {
        reply.raw = Answer("404 Not Found", "");
      }
      return reply;
    });
    auto root = std::make_shared<uikit::UIViewController>();
    driver_.show(root);
    view_ = MakeWebEngineView();
    view_->setFrame({0, 0, 390, 600});
    root->view()->addSubview(view_);
    // The view holds its delegate weakly: recorder_ is what keeps it alive.
    view_->setNavigationDelegate(recorder_);
    progress_observation_ =
        view_->observeEstimatedProgress([this](double p) { progress_.push_back(p); });
    back_observation_ = view_->observeCanGoBack([this](bool b) { can_go_back_.push_back(b); });
  }

  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  // The engine works in its own process and in real time: the toolkit's
  // events are pumped until |done| holds, within a bound no healthy run nears.
  template <class F>
  bool pumpUntil(F done) {
    // Real time on purpose: the driver's clock says nothing about how long the engine's process
    // has been working. On a false return the caller's ASSERT_TRUE ends the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      driver_.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  qtest::HttpTestServer server_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<WebView> view_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::vector<double> progress_;
  std::vector<bool> can_go_back_;
  // Letting go of these ends the observations. They are declared after the vectors their lambdas
  // fill, and so are destroyed before them; keep that order.
  WebObservation progress_observation_;
  WebObservation back_observation_;
};

TEST_F(WebEngineViewTest, LoadsFollowsALinkAndGoesBack) {
  ASSERT_TRUE(server_.ok());
  view_->load({address("/one")});
  ASSERT_TRUE(pumpUntil([&] { return recorder_->finished.size() == 1; }));
  EXPECT_EQ(recorder_->finished[0], "First page");
  EXPECT_EQ(view_->url(), address("/one"));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 1.0);
  EXPECT_EQ(view_->estimatedProgress(), 1.0);
  EXPECT_FALSE(view_->canGoBack());

  // The page follows its link, as a person's click does.
  auto* engine = static_cast<QWebEngineView*>(uikit::ToQWidget(view_->nativeWidget()));
  // The call returns before the script has run, so the click shows up later as a second finish.
  engine->page()->runJavaScript("document.getElementById('next').click();");
  ASSERT_TRUE(pumpUntil([&] { return recorder_->finished.size() == 2; }));
  EXPECT_EQ(view_->title(), "Second page");
  EXPECT_TRUE(view_->canGoBack());
  ASSERT_FALSE(can_go_back_.empty());
  EXPECT_TRUE(can_go_back_.back());
  EXPECT_EQ(progress_.back(), 1.0);

  view_->goBack();
  // Waits on the view's state, not on a count of finishes. The title gets a wait of its own
  // because it may arrive after the address.
  ASSERT_TRUE(pumpUntil([&] { return view_->url() == address("/one") && !view_->isLoading(); }));
  ASSERT_TRUE(pumpUntil([&] { return view_->title() == "First page"; }));
  EXPECT_FALSE(view_->canGoBack());
  EXPECT_FALSE(can_go_back_.back());
  EXPECT_TRUE(recorder_->failed.empty());
  EXPECT_TRUE(recorder_->provisional.empty());

  // Reloading asks the server again for the page shown.
  const size_t finished = recorder_->finished.size();
  auto asked = [&] {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request.url == "/one";
    return count;
  };
  // Counted just before the reload, since going back may or may not have asked the server for the
  // page again. The check is then on one more request, not on a fixed total.
  const size_t before = asked();
  view_->reload();
  ASSERT_TRUE(pumpUntil([&] { return recorder_->finished.size() == finished + 1; }));
  EXPECT_EQ(asked(), before + 1);
}

TEST_F(WebEngineViewTest, OnlyWebAddressesLoad) {
  ASSERT_TRUE(server_.ok());
  view_->load({address("/one")});
  ASSERT_TRUE(pumpUntil([&] { return recorder_->finished.size() == 1; }));
  // The engine asks for the icon by itself and at its own time, so those requests are left out;
  // otherwise one arriving late would look like a refused address being fetched.
  auto pages = [&] {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request.url != "/favicon.ico";
    return count;
  };
  const size_t requests = pages();

  for (const char* refused :
       {"file:///etc/passwd", "data:text/html,<title>x</title>", "javascript:alert(1)",
        "ftp://127.0.0.1/", "http://", "127.0.0.1/one"}) {
    SCOPED_TRACE(refused);
    // Emptied each round, so that the wait below ends on this address's failure and not on the one
    // before. The last two cases lack a host and a scheme.
    recorder_->provisional.clear();
    view_->load({refused});
    ASSERT_TRUE(pumpUntil([&] { return !recorder_->provisional.empty(); }));
    EXPECT_EQ(recorder_->provisional[0].code, WebErrorCode::unsupportedURL);
  }
  // Nothing else loaded: the first page stays, and no request went out.
  driver_.pump();
  EXPECT_EQ(view_->url(), address("/one"));
  EXPECT_EQ(view_->title(), "First page");
  EXPECT_EQ(recorder_->finished.size(), 1u);
  EXPECT_TRUE(recorder_->failed.empty());
  EXPECT_EQ(pages(), requests);

  // A page cannot lead there either.
  auto* engine = static_cast<QWebEngineView*>(uikit::ToQWidget(view_->nativeWidget()));
  engine->page()->runJavaScript("window.location.href = 'file:///etc/passwd';");
  // That something does not happen cannot be waited for, so a fixed number of rounds gives the
  // engine time to act on the script.
  for (int i = 0; i < 50; ++i) driver_.pump();
  EXPECT_EQ(view_->url(), address("/one"));
}

TEST_F(WebEngineViewTest, ASilentServerEndsInATimeOut) {
  ASSERT_TRUE(server_.ok());
  view_->load({address("/silent"), 60});
  // The clock stands still until the server has the request: the time-out must strike a load that
  // is waiting for its answer.
  ASSERT_TRUE(pumpUntil([&] { return !server_.requests().empty(); }));
  driver_.advance(59);
  EXPECT_TRUE(recorder_->provisional.empty());
  // 59 + 1 reaches the 60 seconds given to load(). No page had shown, so the failure counts as
  // provisional.
  driver_.advance(1);
  ASSERT_EQ(recorder_->provisional.size(), 1u);
  EXPECT_EQ(recorder_->provisional[0].code, WebErrorCode::timedOut);
  EXPECT_TRUE(recorder_->failed.empty());
  EXPECT_FALSE(view_->isLoading());
  // The engine's own report of the stopped load is not passed on again.
  for (int i = 0; i < 50; ++i) driver_.pump();
  EXPECT_EQ(recorder_->provisional.size(), 1u);
  EXPECT_TRUE(recorder_->finished.empty());
}

// Without the engine's module a view is the engineless one, as in a program
// without an engine.
TEST(WebEngineModuleTest, WithoutTheModuleAViewShowsNothingAndTheLogSaysWhy) {
  // The function returns what went wrong, or an empty string when all checks held.
  modules::testing::ExpectWithoutModules([]() -> std::string {
    LogCapture log;
    const std::shared_ptr<WebView> view = MakeWebEngineView();
    if (view == nullptr) return "no view";
    if (dynamic_cast<QWebEngineView*>(uikit::ToQWidget(view->nativeWidget())) != nullptr)
      return "an engine view";
    if (RunPageScript(*view, "1")) return "a script run";
    if (log.Count("Module quorvel_web_engine not loaded, its services are unavailable") != 1)
      return "the log line once";
    return {};
  });
}

}  // namespace
}  // namespace platform::web
