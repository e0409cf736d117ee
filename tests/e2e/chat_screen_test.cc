// The conversation screen end to end, offscreen in this process: the real
// session store, native IM bridge, network service and core, signed in
// against the dev server on loopback. A second person, an app session in a
// child process, writes; the message appears on the open screen without any
// action. A reply typed into the composer and sent reaches that person, and
// so does a picture picked from the attachment panel, as an image.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/db/message_db.h"
#include "core/stn/stn_logic.h"
#include "platform/foundation/application.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/testing/memory_user_defaults.h"
#include "platform/pickers/testing/fake_pickers.h"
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

class ChatScreenDevServerThreads : public core::stn::testing::LoginTest {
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
    driver_.show(std::make_shared<UIViewController>());
    driver_.pump();
    screen_.reset();
    if (peer_) peer_->Quit();
    if (store_) store_->logout();
    driver_.pump();
    store_.reset();
    bridge_.reset();
    QuorvelNetworkService::releaseEventAdapters();
    network_.reset();
    qtest::ForgetCoreHooks();
    if (server_) server_->im().Stop();
    server_.reset();
    LoginTest::TearDown();
  }

  // Runs the main queue until |ready|, on real time for the servers and the
  // core, moving the virtual clock so that the screen's renders come due.
  bool PumpUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      driver_.advance(0.1);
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

  // This process's store signed in and connected; its user id.
  std::string LogInHere(const std::string& mobile) {
    store_->appAPIBaseURLString.set(address_);
    store_->mobile.set(mobile);
    store_->sendVerificationCode();
    if (!PumpUntil([&] { return !PrintedCode(mobile).empty(); })) return "";
    store_->verificationCode.set(PrintedCode(mobile));
    store_->login();
    if (!PumpUntil(
            [&] { return store_->isLoggedIn() && store_->connectionState.get() == kConnected; })) {
      return "";
    }
    return store_->loginSession.get()->userId;
  }

  // The other person: an app session in a child process, signed in.
  std::string StartPeer(const std::string& mobile) {
    peer_ = std::make_unique<ClientProcess>(home_.path() + "/peer", kBuiltinKey);
    if (!peer_->WaitForPrefix("ready ")) return "";
    size_t from = peer_->line_count();
    peer_->Send("code " + address_ + " " + mobile);
    if (peer_->WaitForPrefix("code-sent ", from).value_or("") != "code-sent -") return "";
    from = peer_->line_count();
    peer_->Send("login " + PrintedCode(mobile));
    auto login = peer_->WaitForPrefix("login ", from);
    if (!login) return "";
    auto fields = Fields(*login);
    if (fields.size() != 4 || fields[1] != "1") return "";
    const bool connected =
        peer_
            ->WaitFor(
                [](const std::string& line) {
                  auto f = Fields(line);
                  return f.size() == 4 && f[0] == "state" && f[1] == "1" && f[2] == kConnected;
                },
                from)
            .has_value();
    return connected ? fields[2] : "";
  }

  void OpenChat(const std::string& peerId) {
    QuorvelConversationItem conversation;
    conversation.conversationType = 0;
    conversation.targetId = peerId;
    conversation.title = peerId;
    screen_ = std::make_shared<ChatViewController>(store_, conversation, std::nullopt);
    navigation_ = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    driver_.show(navigation_);
    navigation_->pushViewController(screen_, false);
    driver_.advance(0.2);
  }

  // Whether a message cell on screen shows |text|.
  bool Shows(const std::string& text) {
    for (const auto& cell : screen_->tableView()->visibleCells()) {
      auto* row = dynamic_cast<QuorvelMessageCell*>(cell.get());
      if (row != nullptr && row->configuredMessage && row->configuredMessage->text == text) {
        return true;
      }
    }
    return false;
  }

  qtest::TempDir home_{"chat_screen_e2e"};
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
  std::unique_ptr<ClientProcess> peer_;
  std::shared_ptr<UINavigationController> navigation_;
  std::shared_ptr<ChatViewController> screen_;
};

TEST_F(ChatScreenDevServerThreads, APeersMessageAppearsLiveAndAReplyReachesThePeer) {
  const std::string me = LogInHere("13700000011");
  ASSERT_FALSE(me.empty()) << store_->connectionState.get();
  const std::string peer = StartPeer("13700000012");
  ASSERT_FALSE(peer.empty());
  OpenChat(peer);
  EXPECT_TRUE(screen_->renderedDisplayRows().empty());

  size_t from = peer_->line_count();
  peer_->Send("text " + me + " 你好，在吗");
  ASSERT_EQ(peer_->WaitForPrefix("sent ", from).value_or(""), "sent 1 -");
  ASSERT_TRUE(PumpUntil([&] { return Shows("你好，在吗"); }))
      << screen_->renderedDisplayRows().size() << " rows, last \""
      << (screen_->renderedDisplayRows().empty()
              ? ""
              : screen_->renderedDisplayRows().back().display.text)
      << "\", " << screen_->tableView()->visibleCells().size() << " cells";

  // The reply, typed and sent as a person would.
  from = peer_->line_count();
  ASSERT_TRUE(driver_.typeText("messageComposer", "在的，马上到"));
  ASSERT_TRUE(driver_.tap("sendMessageButton"));
  EXPECT_EQ(screen_->textView()->text(), "");
  auto batch =
      peer_->WaitFor([&](const std::string& line) { return line.rfind("batch ", 0) == 0; }, from);
  ASSERT_TRUE(batch);
  auto fields = Fields(*batch);
  ASSERT_EQ(fields.size(), 4u) << *batch;
  EXPECT_EQ(fields[2], me);
  EXPECT_EQ(fields[3], "在的，马上到");
  // The own message stands on the screen once the send is over.
  ASSERT_TRUE(PumpUntil([&] { return Shows("在的，马上到"); }));
  EXPECT_FALSE(driver_.keepScreenshot("chat-e2e-live").empty());
}

TEST_F(ChatScreenDevServerThreads, APicturePickedOnTheScreenReachesThePeerAsAnImage) {
  platform::pickers::testing::FakePickers pickers;
  platform::pickers::ScopedPickers installed(&pickers);
  const std::string me = LogInHere("13700000013");
  ASSERT_FALSE(me.empty()) << store_->connectionState.get();
  const std::string peer = StartPeer("13700000014");
  ASSERT_FALSE(peer.empty());
  OpenChat(peer);

  // One red pixel, as a PNG file the person picks from their photos.
  const auto png = platform::foundation::Base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJg"
      "gg==");
  ASSERT_TRUE(png);
  const std::string path = home_.path() + "/pixel.png";
  std::ofstream(path, std::ios::binary) << *png;

  const size_t from = peer_->line_count();
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  driver_.advance(0.3);
  ASSERT_TRUE(driver_.tap("attachment.图片"));
  driver_.advance(0.3);
  ASSERT_TRUE(pickers.pickPhotos({path}));
  // The pick, the read and the upload come back through the main queue.
  std::optional<std::string> batch;
  ASSERT_TRUE(PumpUntil([&] {
    batch = peer_->WaitFor([](const std::string& line) { return line.rfind("batch ", 0) == 0; },
                           from, 0);
    return batch.has_value();
  }));
  auto fields = Fields(*batch);
  ASSERT_EQ(fields.size(), 4u) << *batch;
  EXPECT_EQ(fields[2], me);
  const size_t asked = peer_->line_count();
  peer_->Send("message " + fields[1]);
  auto stored = peer_->WaitForPrefix("message ", asked);
  ASSERT_TRUE(stored);
  auto message = Fields(*stored);
  ASSERT_GE(message.size(), 5u) << *stored;
  EXPECT_EQ(message[2], me);
  EXPECT_EQ(message[4], "图片");
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
