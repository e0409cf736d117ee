// The stories screens end to end, in this process and offscreen: two
// accounts' session stores with the real App API client against the dev
// server on loopback, each on an HTTP session with cookies of its own, as two
// apps have. A posts a text story through the composer; B opens
// the stories list, finds A in the tray with an unseen ring, opens the
// story and the server keeps it as seen by B.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Discovery/QuorvelStoriesViewController.h"
#include "Quorvel/Discovery/QuorvelStoryComposerViewController.h"
#include "Quorvel/Discovery/QuorvelStoryTextViewController.h"
#include "Quorvel/Discovery/QuorvelStoryTrayItemView.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"
#include "tools/dev_server/dev_server.h"

namespace {

using namespace platform::uikit;

constexpr char kCode[] = "2468";

class StoriesScreenDevServer : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::DevServerOptions options;
    options.key = "stories-e2e-key1";
    options.advertise = "127.0.0.1";
    options.fixed_code = kCode;
    options.log_folder = dir_.path() + "/server-logs";
    server_ = std::make_unique<devserver::DevServer>(options, [](const std::string&) {});
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  void TearDown() override {
    for (auto* deps : {&depsA_, &depsB_}) deps->dropPendingRequests();
    driver_.pump();
    storeA_.reset();
    storeB_.reset();
    server_.reset();
  }

  // Runs the main queue until |ready|, on real time: the server and the
  // HTTP client answer from threads of their own.
  bool PumpUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      driver_.pump();
      return ready();
    });
  }

  // A store signed in as |mobile| over the App API; the IM side is the
  // recording fake, as stories need only the App API.
  std::shared_ptr<QuorvelSessionStore> SignIn(SessionStoreTestDependencies& deps,
                                              platform::http::HttpSession& http,
                                              const std::string& mobile) {
    QuorvelSessionStoreDependencies d = deps.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    auto store = QuorvelSessionStore::create(std::move(d));
    const std::string address = "http://127.0.0.1:" + std::to_string(server_->api_port());
    http.SetCookieStorage(&deps.cookies);
    std::shared_ptr<QuorvelAPIClientInterface> client = std::make_shared<QuorvelAPIClientAdapter>(
        AppEnvironment{AppEnvironment::Flavor::development, address}, http);
    bool sent = false;
    client->sendCode(mobile, [&](QuorvelAPIResult<QuorvelNothing>) { sent = true; });
    EXPECT_TRUE(PumpUntil([&] { return sent; }));
    std::optional<QuorvelLoginSession> session;
    QuorvelLoginRequest request;
    request.mobile = mobile;
    request.code = kCode;
    request.clientId = "client-" + mobile;
    client->login(request, [&](QuorvelAPIResult<QuorvelLoginSession> result) {
      session =
          result.ok() ? result.value : std::optional<QuorvelLoginSession>(QuorvelLoginSession{});
    });
    EXPECT_TRUE(PumpUntil([&] { return session.has_value(); }));
    EXPECT_FALSE(session->userId.empty());
    store->apiClient.set({client});
    store->loginSession.set(*session);
    return store;
  }

  void Show(std::shared_ptr<UIViewController> screen) {
    navigation_ = std::make_shared<UINavigationController>(std::move(screen));
    driver_.show(navigation_);
    driver_.pump();
  }

  qtest::ScopedEnv uiTest_{"QUORVEL_UI_TEST", std::nullopt};
  qtest::TempDir dir_{"stories_e2e"};
  quorvel::testing::UIKitDriver driver_;
  std::unique_ptr<devserver::DevServer> server_;
  SessionStoreTestDependencies depsA_;
  SessionStoreTestDependencies depsB_;
  // Gone before the jars above.
  platform::http::HttpSession httpA_;
  platform::http::HttpSession httpB_;
  std::shared_ptr<QuorvelSessionStore> storeA_;
  std::shared_ptr<QuorvelSessionStore> storeB_;
  std::shared_ptr<UINavigationController> navigation_;
};

TEST_F(StoriesScreenDevServer, APostedStoryReachesAnotherAccountsTrayAndIsSeen) {
  storeA_ = SignIn(depsA_, httpA_, "13900000101");
  const std::string userA = storeA_->loginSession.get()->userId;

  // A writes a text story and publishes it.
  auto composer = std::make_shared<QuorvelStoryComposerViewController>(storeA_);
  auto root = std::make_shared<UIViewController>();
  Show(root);
  root->present(std::make_shared<UINavigationController>(composer), false);
  driver_.finishAnimations();
  ASSERT_TRUE(driver_.typeText("storyComposerTextView", "来自 A 的第一条动态 🌸"));
  driver_.pump();
  ASSERT_TRUE(driver_.tap("storyComposerPublishButton"));
  ASSERT_TRUE(PumpUntil([&] {
    driver_.finishAnimations();
    return root->presentedViewController() == nullptr;
  }));
  ASSERT_FALSE(storeA_->stories.get().empty());
  const std::string storyId = storeA_->stories.get().front().storyId;

  // B finds A in the tray, unseen, and opens the story.
  storeB_ = SignIn(depsB_, httpB_, "13900000102");
  auto stories = std::make_shared<QuorvelStoriesViewController>(storeB_);
  Show(stories);
  const std::string item = "storiesTrayItem." + userA;
  ASSERT_TRUE(PumpUntil([&] { return driver_.exists(item); }));
  auto tray = std::dynamic_pointer_cast<QuorvelStoryTrayItemView>(driver_.find(item));
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->accessibilityValue(), "未读动态");
  ASSERT_TRUE(driver_.exists("story." + storyId));
  EXPECT_FALSE(driver_.keepScreenshot("stories_e2e_tray").empty());
  ASSERT_TRUE(driver_.tap(item));
  driver_.finishAnimations();
  auto detail =
      std::dynamic_pointer_cast<QuorvelStoryTextViewController>(stories->presentedViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(driver_.text("storyTextDetailBody"), "来自 A 的第一条动态 🌸");
  ASSERT_TRUE(PumpUntil([&] {
    const auto& list = storeB_->stories.get();
    return !list.empty() && list.front().viewed;
  }));

  // The server keeps it seen: a fresh list says so.
  stories->dismiss(false);
  driver_.finishAnimations();
  ASSERT_TRUE(driver_.tap("storiesRefreshButton"));
  ASSERT_TRUE(PumpUntil([&] { return !storeB_->isLoadingStories.get(); }));
  ASSERT_TRUE(PumpUntil([&] {
    auto shown = std::dynamic_pointer_cast<QuorvelStoryTrayItemView>(driver_.find(item));
    return shown && shown->accessibilityValue() == "已读动态";
  }));
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
