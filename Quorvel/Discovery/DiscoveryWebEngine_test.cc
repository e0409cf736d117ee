// The discovery page on the real web engine, with a page served on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Quorvel/Discovery/DiscoveryScreenTest.h"
#include "Quorvel/Discovery/DiscoveryViewController.h"
#include "Quorvel/Discovery/DiscoveryWebsiteAddress.h"
#include "platform/web/engine/web_engine_view.h"
#include "tests/support/closed_loopback_port.h"
#include "tests/support/http_test_server.h"

namespace {

// The engine's sandbox cannot start as root (CI's containers): only then
// does the test switch it off, before the engine starts.
const bool kSandboxChosen = [] {
  // The last argument is 0, so a value already set in the environment is left as it is.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  return true;
}();

// Builds a complete raw HTTP reply around the title and body. Content-Length must count bytes, not
// characters, and size() on the UTF-8 string does that: the title "发现广场" adds 12, not 4. A smaller
// number would cut the page short.
std::string Page(const std::string& title, const std::string& body) {
  const std::string html = "<html><head><meta charset='utf-8'><title>" + title +
                           "</title></head><body>" + body + "</body></html>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
}

class DiscoveryWebEngineTest : public DiscoveryScreenTest {
 protected:
  // The factory member is built before this body runs and lives as long as the fixture, so it is
  // in place before a test creates its screen.
  DiscoveryWebEngineTest() : factory_(platform::web::WebEngineViewFactory()) {
    server_.SetHandler([](const qtest::HttpTestServer::Request& request) {
      qtest::HttpTestServer::Reply reply;
      // The home page carries a link with the id next, which the first test clicks to reach the
      // article. Other requests, such as one for a site icon, get an empty 404 and so cannot
      // change a title.
      if (request.url == "/home") {
        reply.raw = Page("发现广场", "<h1>发现广场</h1><a id='next' href='/article'>文章</a>");
      } else if (request.url == "/article") {
        reply.raw = Page("第一篇文章", "<p>你好 🌏</p>");
      } else {
        reply.raw = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      }
      return reply;
    });
  }
  // Polls done while pumping the driver, about every 5 ms, and returns false once 60 seconds have
  // passed. The condition is tested before the first pump, so one that already holds returns at
  // once. The steady clock keeps the limit independent of changes to the system time.
  template <class F>
  bool pumpUntil(F done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      driver_.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  platform::web::ScopedWebViewFactory factory_;
  qtest::HttpTestServer server_;
};

TEST_F(DiscoveryWebEngineTest, ThePageTitleAndBackItemFollowThePage) {
  ASSERT_TRUE(server_.ok());
  signIn("u1");
  const std::string home = "http://127.0.0.1:" + std::to_string(server_.port()) + "/home";
  AppSettings settings(deps_.userDefaults);
  settings.setDiscoveryURL(home, "u1");
  auto screen = std::make_shared<DiscoveryViewController>(store_, settings, DiscoveryNeighbours{});
  show(screen);
  ASSERT_TRUE(pumpUntil([&] { return navigationTitle() == "发现广场"; }));
  EXPECT_FALSE(driver_.exists("discoveryGoBackButton"));
  EXPECT_TRUE(driver_.exists("discoveryHomeButton"));
  // Waited for separately, because the title can arrive before the page has finished loading; the
  // screenshot is then taken without the progress bar.
  ASSERT_TRUE(pumpUntil([&] { return !driver_.exists("discoveryProgressView"); }));
  EXPECT_FALSE(driver_.keepScreenshot("discovery_page").empty());

  // The click runs inside the page, so the engine itself follows the link and gains a history
  // entry to go back to.
  ASSERT_TRUE(
      platform::web::RunPageScript(*screen->webView(), "document.getElementById('next').click();"));
  ASSERT_TRUE(pumpUntil([&] { return navigationTitle() == "第一篇文章"; }));
  // The title and the back item need not change in the same pump, so each gets its own wait.
  ASSERT_TRUE(pumpUntil([&] { return driver_.exists("discoveryGoBackButton"); }));

  ASSERT_TRUE(driver_.tap("discoveryGoBackButton"));
  ASSERT_TRUE(pumpUntil([&] { return navigationTitle() == "发现广场"; }));
  ASSERT_TRUE(pumpUntil([&] { return !driver_.exists("discoveryGoBackButton"); }));
}

// No engine page in English: the screen's own words, with a retry; and the
// page itself once an address is served.
TEST_F(DiscoveryWebEngineTest, AClosedPortShowsTheScreensOwnFailureThenAServedPageShows) {
  ASSERT_TRUE(server_.ok());
  signIn("u1");
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(qtest::ClosedLoopbackPort()) + "/home";
  AppSettings settings(deps_.userDefaults);
  settings.setDiscoveryURL(closed, "u1");
  auto screen = std::make_shared<DiscoveryViewController>(store_, settings, DiscoveryNeighbours{});
  show(screen);
  // Checked before any pumping by the test, while the connection attempt cannot yet have been
  // reported as failed.
  EXPECT_EQ(driver_.text("discoveryEmptyTitle"), "正在打开发现页");
  EXPECT_FALSE(driver_.exists("discoveryWebView"));
  ASSERT_TRUE(pumpUntil([&] { return driver_.text("discoveryEmptyTitle") == "发现页加载失败"; }));
  EXPECT_EQ(driver_.text("discoveryEmptySubtitle"), "无法连接到发现页的服务器，请检查网络后重试");
  EXPECT_FALSE(driver_.exists("discoveryWebView"));
  EXPECT_TRUE(driver_.exists("discoveryRetryButton"));
  EXPECT_FALSE(driver_.keepScreenshot("discovery_load_failed").empty());

  // The same page, now where a server answers.
  settings.setDiscoveryURL("http://127.0.0.1:" + std::to_string(server_.port()) + "/home", "u1");
  // The new address is written through the test's own settings object, then render is called on
  // the same screen, so the change from failure card to page happens without building a new
  // controller.
  screen->render();
  ASSERT_TRUE(pumpUntil([&] { return navigationTitle() == "发现广场"; }));
  EXPECT_TRUE(driver_.exists("discoveryWebView"));
  EXPECT_FALSE(driver_.exists("discoveryEmptyCard"));
}

}  // namespace
