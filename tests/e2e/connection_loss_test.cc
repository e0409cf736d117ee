// The long link lost and found again, end to end: the dev server runs as
// people run it, a process of its own, and is stopped in order (SIGTERM: it
// saves and closes its sockets) or killed, then started again on the same
// ports and state. This process holds one person's real store, bridges and
// core with the screens offscreen; the other person is an app session in a
// child process. Both must see the link go and come back, and the open
// conversation's header the peer leave and return.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Quorvel/App/QuorvelScreens.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/e2e/app_dev_server_session.h"
#include "tests/e2e/client_process.h"

namespace {

using core::stn::testing::kBuiltinKey;
using qtest::e2e::ClientProcess;
using qtest::e2e::Fields;
using namespace platform::uikit;

constexpr char kCode[] = "246810";
constexpr char kConnected[] = "正常连接";

class ConnectionLossDevServer : public AppDevServerSession {
 protected:
  ConnectionLossDevServer() : AppDevServerSession(/*seed=*/true, /*serverInProcess=*/false) {}

  void SetUp() override {
    std::ofstream(home_.path() + "/im.key") << kBuiltinKey;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    fixedCode_ = kCode;
    AppDevServerSession::SetUp();
  }

  void TearDown() override {
    peer_.reset();
    AppDevServerSession::TearDown();
    server_process_.reset();
  }

  // The first start takes free ports; every later one asks for the same, as
  // scripts/run does, so that the sessions find the server again.
  void StartServer() {
    std::vector<std::string> argv = {QUORVEL_DEV_SERVER_PATH,
                                     "--key-file",
                                     home_.path() + "/im.key",
                                     "--state",
                                     home_.path() + "/server-state.json",
                                     "--logs",
                                     home_.path() + "/server-logs",
                                     "--seed",
                                     "--code",
                                     kCode};
    for (const auto& [option, port] : ports_) {
      argv.push_back(option);
      argv.push_back(port);
    }
    server_process_ = std::make_unique<ClientProcess>(argv);
    ASSERT_TRUE(server_process_->WaitForPrefix("storage ")) << "the dev server did not start";
    if (!ports_.empty()) return;
    const std::regex port(":([0-9]+)");
    for (const auto& [banner, option] :
         std::vector<std::pair<std::string, std::string>>{{"App API ", "--api-port"},
                                                          {"IM route ", "--route-port"},
                                                          {"IM link ", "--long-port"},
                                                          {"storage ", "--storage-port"}}) {
      const std::string line = server_process_->WaitForPrefix(banner).value_or("");
      std::smatch found;
      ASSERT_TRUE(std::regex_search(line, found, port)) << line;
      ports_.emplace_back(option, found[1]);
    }
    externalAddress_ = "http://127.0.0.1:" + ports_.front().second;
  }

  // The other person's session: logged in and connected; its user id.
  std::string StartPeer(const std::string& mobile) {
    peer_ = std::make_unique<ClientProcess>(home_.path() + "/peer", kBuiltinKey);
    if (!peer_->WaitForPrefix("ready ")) return "";
    size_t from = peer_->line_count();
    peer_->Send("code " + address() + " " + mobile);
    if (peer_->WaitForPrefix("code-sent ", from).value_or("") != "code-sent -") return "";
    from = peer_->line_count();
    peer_->Send(std::string("login ") + kCode);
    const auto fields = Fields(peer_->WaitForPrefix("login ", from).value_or(""));
    if (fields.size() != 4 || fields[1] != "1") return "";
    return PeerReaches(true, from) ? fields[2] : "";
  }

  // Whether the peer's store, after line |from|, reported the link up (or
  // anything but up).
  bool PeerReaches(bool connected, size_t from) {
    return peer_
        ->WaitFor(
            [&](const std::string& line) {
              const auto f = Fields(line);
              return f.size() == 4 && f[0] == "state" && f[1] == "1" &&
                     (f[2] == kConnected) == connected;
            },
            from)
        .has_value();
  }

  // Runs the main queue until |ready| with its clock following real time, so
  // that this store's back-off waits as long as the peer's does.
  bool FollowUntil(const std::function<bool()>& ready) {
    auto last = std::chrono::steady_clock::now();
    return qtest::WaitUntil([&] {
      const auto now = std::chrono::steady_clock::now();
      driver_.advance(std::chrono::duration<double>(now - last).count());
      last = now;
      return ready();
    });
  }

  void OpenChatWith(const std::string& peerId) {
    QuorvelConversationItem conversation;
    conversation.conversationType = 0;
    conversation.targetId = peerId;
    conversation.title = peerId;
    list_->pushViewController(makeChatViewController(store_, conversation), false);
    driver_.advance(0.3);
  }

  std::string Subtitle() { return driver_.text("conversationSubtitle"); }

  std::vector<std::pair<std::string, std::string>> ports_;
  std::unique_ptr<ClientProcess> server_process_;
  std::unique_ptr<ClientProcess> peer_;
  std::shared_ptr<UINavigationController> list_;
  std::shared_ptr<UINavigationController> profile_;
};

TEST_F(ConnectionLossDevServer, EveryScreenFollowsTheLinkThroughAStopAndAKillOfTheServer) {
  const std::string peer = StartPeer("13700000032");
  ASSERT_FALSE(peer.empty()) << (peer_ ? ::testing::PrintToString(peer_->lines()) : "");
  ASSERT_NO_FATAL_FAILURE(startAndLogIn("13700000031"));
  ASSERT_TRUE(PumpUntil([&] { return store_->connectionState.get() == kConnected; }))
      << store_->connectionState.get();
  list_ = std::make_shared<UINavigationController>(makeConversationViewController(store_));
  profile_ = std::make_shared<UINavigationController>(makeProfileViewController(store_, [] {}));

  for (int signal_number : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    driver_.show(list_);
    list_->popToRootViewControllerAnimated(false);
    OpenChatWith(peer);
    ASSERT_TRUE(FollowUntil([&] { return Subtitle() == "在线"; })) << Subtitle();

    // A killed server keeps what it saved last: the two people, saved now.
    const size_t saidFrom = server_process_->line_count();
    server_process_->Send("save");
    ASSERT_EQ(server_process_->WaitForPrefix("state ", saidFrom).value_or(""), "state saved");
    const size_t peerFrom = peer_->line_count();
    server_process_->Stop(signal_number);

    // Without the server nobody is known to be online, and each screen says
    // the link is gone.
    EXPECT_TRUE(FollowUntil([&] {
      return store_->connectionState.get() != kConnected && Subtitle() == "离线";
    })) << store_->connectionState.get()
        << " / " << Subtitle();
    EXPECT_TRUE(PeerReaches(false, peerFrom));
    if (signal_number == SIGTERM) driver_.keepScreenshot("connection-lost-chat-header");
    list_->popToRootViewControllerAnimated(false);
    EXPECT_TRUE(FollowUntil([&] { return driver_.text("connectionState") != "已连接"; }))
        << driver_.text("connectionState");
    if (signal_number == SIGTERM) driver_.keepScreenshot("connection-lost-list-bar");
    driver_.show(profile_);
    EXPECT_TRUE(FollowUntil([&] {
      auto retry = driver_.find("retryConnectionButton");
      return retry && retry->accessibilityLabel() != std::string("连接状态：") + kConnected;
    }));
    if (signal_number == SIGTERM) driver_.keepScreenshot("connection-lost-profile-card");

    // The conversation open while the server is away sees the peer come
    // back without being opened again.
    driver_.show(list_);
    OpenChatWith(peer);
    EXPECT_EQ(Subtitle(), "离线");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_TRUE(PeerReaches(true, peerFrom));
    EXPECT_TRUE(FollowUntil([&] {
      return store_->connectionState.get() == kConnected && Subtitle() == "在线";
    })) << store_->connectionState.get()
        << " / " << Subtitle();

    list_->popToRootViewControllerAnimated(false);
    EXPECT_TRUE(FollowUntil([&] { return driver_.text("connectionState") == "已连接"; }))
        << driver_.text("connectionState");
    driver_.show(profile_);
    EXPECT_TRUE(FollowUntil([&] { return !driver_.exists("retryConnectionButton"); }));
  }
}

}  // namespace
