// The group screens end to end: this process holds one user's real session
// store, native IM bridge, network service and core, with the group list and
// the creation screen on screen (offscreen); a second user's app session
// runs as a child process. Both log in against the dev server on loopback.
// A group made here with the other user shows in the other's group list
// under its name, and a message written into it arrives there.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/Groups/GroupChatsViewController.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/db/message_db.h"
#include "core/stn/stn_logic.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "platform/security/testing/memory_keychain.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/e2e/client_process.h"
#include "tests/e2e/real_session_parts.h"
#include "tests/support/core_hooks.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/recording_app_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"
#include "tools/dev_server/dev_server.h"

namespace {

using core::stn::testing::kBuiltinKey;
using platform::foundation::NotificationCenter;
using qtest::e2e::ClientProcess;
using qtest::e2e::Fields;
using namespace platform::uikit;

constexpr char kConnected[] = "正常连接";

class GroupListDevServer : public core::stn::testing::LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    devserver::DevServerOptions options;
    options.key = kBuiltinKey;
    options.advertise = "127.0.0.1";
    options.log_folder = home_.path() + "/server-logs";
    server_ = std::make_unique<devserver::DevServer>(options, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      console_.push_back(line);
    });
    ASSERT_TRUE(server_->ok()) << server_->error();
    address_ = "http://127.0.0.1:" + std::to_string(server_->api_port());
    ASSERT_TRUE(QuorvelNetworkService::startProtocol());
    core::baseevent::GetSignalOnCreate()();

    network_ = QuorvelNetworkService::create(application_, NotificationCenter::Default());
    bridge_ = qtest::e2e::MakeRealBridge(network_);
    store_ = qtest::e2e::MakeRealStore(bridge_, appShell_, keychain_, defaults_, bundle_);
  }

  void TearDown() override {
    peer_.reset();
    if (store_) store_->logout();
    driver_.pump();
    navigation_.reset();
    store_.reset();
    bridge_.reset();
    QuorvelNetworkService::releaseEventAdapters();
    network_.reset();
    qtest::ForgetCoreHooks();
    if (server_) server_->im().Stop();
    server_.reset();
    LoginTest::TearDown();
  }

  // Runs the main queue until |ready|, on real time: the servers, the HTTP
  // client and the core answer from threads of their own.
  bool PumpUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      driver_.pump();
      return ready();
    });
  }

  std::string PrintedCode(const std::string& mobile) {
    const std::string prefix = "code for " + mobile + ": ";
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = console_.rbegin(); it != console_.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return "";
  }

  // Logs this process's store in and waits until its long link works.
  void LogInHere(const std::string& mobile) {
    store_->appAPIBaseURLString.set(address_);
    store_->mobile.set(mobile);
    bool sent = false;
    store_->sendVerificationCode([&] { sent = true; });
    ASSERT_TRUE(PumpUntil([&] { return sent; }));
    store_->verificationCode.set(PrintedCode(mobile));
    bool done = false;
    store_->login([&] { done = true; });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ASSERT_TRUE(store_->isLoggedIn()) << store_->errorMessage.get().value_or("");
    ASSERT_TRUE(PumpUntil([&] { return store_->connectionState.get() == kConnected; }))
        << store_->connectionState.get();
  }

  // Logs the child's session in; the user id it got.
  std::string LogInPeer(const std::string& mobile) {
    peer_ = std::make_unique<ClientProcess>(home_.path() + "/peer", kBuiltinKey);
    if (!peer_->WaitForPrefix("ready ")) return "";
    size_t from = peer_->line_count();
    peer_->Send("code " + address_ + " " + mobile);
    if (!peer_->WaitForPrefix("code-sent ", from)) return "";
    from = peer_->line_count();
    peer_->Send("login " + PrintedCode(mobile));
    auto login = peer_->WaitForPrefix("login ", from);
    auto fields = Fields(login.value_or(""));
    if (fields.size() != 4 || fields[1] != "1") return "";
    peer_->WaitFor(
        [](const std::string& line) {
          auto f = Fields(line);
          return f.size() == 4 && f[0] == "state" && f[2] == kConnected;
        },
        from);
    return fields[2];
  }

  qtest::TempDir home_{"groups_screen_e2e"};
  qtest::ScopedEnv homeEnv_{"QUORVEL_HOME", home_.path()};
  qtest::ScopedEnv keyEnv_{"QUORVEL_IM_BUILTIN_KEY", kBuiltinKey};
  qtest::ScopedEnv uiTest_{"QUORVEL_UI_TEST", std::nullopt};
  quorvel::testing::UIKitDriver driver_;
  platform::foundation::Application application_{NotificationCenter::Default()};
  platform::foundation::Bundle bundle_{R"({"CFBundleIdentifier": "velmora.next"})", std::nullopt};
  platform::foundation::MemoryUserDefaults defaults_;
  platform::security::MemoryKeychain keychain_;
  RecordingAppShell appShell_;
  std::mutex mutex_;
  std::vector<std::string> console_;
  std::unique_ptr<devserver::DevServer> server_;
  std::string address_;
  std::shared_ptr<QuorvelNetworkService> network_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<UINavigationController> navigation_;
  std::unique_ptr<ClientProcess> peer_;
};

TEST_F(GroupListDevServer, AGroupMadeHereShowsInThePeersListAndItsMessageArrives) {
  ASSERT_NO_FATAL_FAILURE(LogInHere("13700000011"));
  const std::string me = store_->loginSession.get()->userId;
  const std::string peer = LogInPeer("13700000012");
  ASSERT_FALSE(peer.empty());

  // The group list, and the creation screen it opens, as a person uses them.
  GroupsScreenMakers makers;
  makers.chat = [](auto store, const QuorvelConversationItem& conversation) {
    return QuorvelPlaceholderViewController::chat(std::move(store), conversation);
  };
  auto list = std::make_shared<GroupChatsViewController>(store_, makers);
  navigation_ = std::make_shared<UINavigationController>(list);
  driver_.show(navigation_);
  driver_.pump();
  ASSERT_TRUE(driver_.tap("groupChatsCreateButton"));
  driver_.finishAnimations();
  driver_.pump();
  ASSERT_TRUE(driver_.typeText("groupNameField", "周末爬山"));
  ASSERT_TRUE(driver_.typeText("groupMembersField", " " + peer + " ,," + me));
  ASSERT_TRUE(driver_.tap("createGroupButton"));
  ASSERT_TRUE(PumpUntil([&] {
    auto* chat =
        dynamic_cast<QuorvelPlaceholderViewController*>(navigation_->topViewController().get());
    return chat != nullptr && chat->conversation();
  })) << driver_.text("groupCreationStatus");
  const QuorvelConversationItem group =
      *dynamic_cast<QuorvelPlaceholderViewController*>(navigation_->topViewController().get())
           ->conversation();
  EXPECT_EQ(group.title, "周末爬山");
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);

  // The peer's list shows the group under its name.
  const std::string listed = group.targetId + "=周末爬山";
  bool shown = false;
  std::string last;
  for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
    const size_t from = peer_->line_count();
    peer_->Send("groups");
    last = peer_->WaitForPrefix("groups ", from).value_or("");
    shown = last.find(listed) != std::string::npos;
    if (!shown) PumpUntil([&, n = 0]() mutable { return ++n > 20; });
  }
  ASSERT_TRUE(shown) << last;

  // A message written here arrives there.
  const size_t from = peer_->line_count();
  store_->draft.set("大家周六见");
  store_->sendTextMessage(group, std::nullopt, 0, {});
  auto batch = peer_->WaitFor(
      [](const std::string& line) {
        return line.rfind("batch ", 0) == 0 && line.find("大家周六见") != std::string::npos;
      },
      from);
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(Fields(*batch).at(2), me);
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
