// The channel screens end to end: the listener's side in this process,
// offscreen, with the real session store, native IM bridge and core against
// the dev server on loopback; the owner is an app session of its own in a
// child process (session_client). The owner makes a channel; the listener
// finds it through the channel list's search, opens it, listens, and reads
// what the owner then publishes into it. A channel made on the creation
// screen is there once, whatever Back does; and the seeded chatroom shows
// its history, what is sent into it and what the other person says there.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Groups/ChannelDetailViewController.h"
#include "Quorvel/Groups/ChannelListViewController.h"
#include "Quorvel/Groups/ChatroomDetailViewController.h"
#include "Quorvel/Groups/ChatroomJoinViewController.h"
#include "Quorvel/Groups/CreateChannelViewController.h"
#include "Quorvel/Groups/QuorvelDetailCardCell.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelAPIClientAdapter.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/business/route.h"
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
#include "tests/support/uikit_driver/pointer.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"
#include "tools/dev_server/dev_seed.h"
#include "tools/dev_server/dev_server.h"

namespace {

using core::stn::testing::kBuiltinKey;
using platform::foundation::NotificationCenter;
using qtest::e2e::ClientProcess;
using qtest::e2e::Fields;
using namespace platform::uikit;

// The text of a live connection in both processes: logInListener compares it with the store's
// connectionState, and logInOwner with the third field of the child's "state" line.
constexpr char kConnected[] = "正常连接";

// The listener is the chain network_, bridge_, store_ with screens shown through driver_; the
// owner is the child process owner_. Both reach the same server_ over address_. A test logs in
// whichever of the two it needs, so either may be missing when TearDown runs.
class ChannelScreensDevServer : public core::stn::testing::LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    // No port is set here, so the server's own api_port() has to be asked for after it has
    // started.
    devserver::DevServerOptions options;
    options.key = kBuiltinKey;
    options.advertise = "127.0.0.1";
    options.log_folder = home_.path() + "/server-logs";
    options.seed = seed_;
    // The server may print from a thread of its own, so the line is stored under mutex_, the same
    // lock PrintedCode takes to read it.
    server_ = std::make_unique<devserver::DevServer>(options, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      console_.push_back(line);
    });
    ASSERT_TRUE(server_->ok()) << server_->error();
    address_ = "http://127.0.0.1:" + std::to_string(server_->api_port());
    ASSERT_TRUE(QuorvelNetworkService::startProtocol());
    core::baseevent::GetSignalOnCreate()();

    // Each object is built on the one before: the bridge takes the network service and the store
    // takes the bridge. TearDown lets them go in the opposite order.
    network_ = QuorvelNetworkService::create(application_, NotificationCenter::Default());
    bridge_ = qtest::e2e::MakeRealBridge(network_);
    store_ = qtest::e2e::MakeRealStore(bridge_, appShell_, keychain_, defaults_, bundle_);

    // Stands in for the chat screen: it notes which conversation was asked for and whether as
    // owner, and hands back an empty page. A test that needs the real screen replaces this before
    // it passes screens_ to a controller.
    screens_.chat = [this](ChannelScreens::Store, const QuorvelConversationItem& conversation,
                           std::optional<bool> owned) {
      chats_.push_back({conversation, owned});
      return std::make_shared<UIViewController>();
    };
  }

  // The order matters: the clients leave while the server still answers, the screens go before the
  // store they use, the store before its bridge, and the server stops after the clients are gone.
  // The null checks cover a SetUp or login that stopped halfway.
  void TearDown() override {
    if (owner_) owner_->Quit();
    if (store_) store_->logout();
    // Runs what the logout left on the main queue while the store and bridge still exist.
    driver_.pump();
    navigation_.reset();
    store_.reset();
    bridge_.reset();
    // Done while network_ is still held, and before the core's hooks are forgotten.
    QuorvelNetworkService::releaseEventAdapters();
    network_.reset();
    qtest::ForgetCoreHooks();
    if (server_) server_->im().Stop();
    server_.reset();
    LoginTest::TearDown();
  }

  // Runs the main queue until |ready|, on real time: the servers and the
  // core answer from threads of their own.
  bool PumpUntil(const std::function<bool()>& ready) {
    // Pumps before each check, so that |ready| sees what the queued work has just changed. False
    // means the wait ran out.
    return qtest::WaitUntil([&] {
      driver_.pump();
      return ready();
    });
  }

  // The code a login needs is read from the server's console, since no message reaches a phone. An
  // empty result means nothing has been printed for |mobile| yet, which is what logInListener
  // polls on.
  std::string PrintedCode(const std::string& mobile) {
    const std::string prefix = "code for " + mobile + ": ";
    std::lock_guard<std::mutex> lock(mutex_);
    // Newest first, so that a second code for the same number wins over the first.
    for (auto it = console_.rbegin(); it != console_.rend(); ++it) {
      // rfind from position 0 can only match at the start of the line, so this is a "starts with"
      // test. The rest of the line after the colon and space is the code.
      if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return "";
  }

  // The listener, in this process, logged in and connected.
  void logInListener(const std::string& mobile) {
    // The address has to be set before the code is asked for, because the request goes to that
    // server.
    store_->appAPIBaseURLString.set(address_);
    store_->mobile.set(mobile);
    store_->sendVerificationCode();
    ASSERT_TRUE(PumpUntil([&] { return !PrintedCode(mobile).empty(); }));
    store_->verificationCode.set(PrintedCode(mobile));
    store_->login();
    // login() only starts the work; the connection follows later through the main queue, so the
    // test goes on only when the store itself reports it.
    ASSERT_TRUE(PumpUntil([&] { return store_->connectionState.get() == kConnected; }))
        << store_->connectionState.get();
  }

  // The owner, in a child process, logged in and connected.
  void logInOwner(const std::string& mobile) {
    // The child gets a folder below this process's own home, so the two sessions do not share
    // their files.
    owner_ = std::make_unique<ClientProcess>(home_.path() + "/owner", kBuiltinKey);
    ASSERT_TRUE(owner_->WaitForPrefix("ready "));
    // Taken before the command is sent: an answer that comes at once is still found, and an older
    // line is not mistaken for it.
    size_t from = owner_->line_count();
    owner_->Send("code " + address_ + " " + mobile);
    ASSERT_TRUE(owner_->WaitForPrefix("code-sent ", from));
    // Moved past the lines of the code request. Both waits below start here, so a "state" line
    // counts whether it is printed before or after the "login" answer.
    from = owner_->line_count();
    owner_->Send("login " + PrintedCode(mobile));
    auto login = owner_->WaitForPrefix("login ", from);
    ASSERT_TRUE(login);
    // The second field is the outcome: "login 1" passes, and any other value stops the test with
    // the whole line shown.
    ASSERT_EQ(Fields(*login).at(1), "1") << *login;
    ASSERT_TRUE(owner_->WaitFor(
        [](const std::string& line) {
          auto f = Fields(line);
          return f.size() == 4 && f[0] == "state" && f[2] == kConnected;
        },
        from));
  }

  // Sends |command| and returns the first later line that starts with |answer|, or nullopt if none
  // comes in time. Callers end the prefix with a space, so that "sent " cannot match a longer
  // word.
  std::optional<std::string> ownerCommand(const std::string& command, const std::string& answer) {
    const size_t from = owner_->line_count();
    owner_->Send(command);
    return owner_->WaitForPrefix(answer, from);
  }

  // Matches the whole text of a toast, not a part of it.
  bool toasted(const std::string& text) const {
    const std::vector<std::string> toasts = driver_.toasts();
    return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
  }

  // A person's touch on row |row| of the table, where it is drawn: the
  // window's hit test picks what takes it.
  bool touchRow(const std::string& table, int row) {
    // Null when nothing has that identifier or when it is not a table; both count as a failed
    // touch.
    auto shown = std::dynamic_pointer_cast<UITableView>(driver_.find(table));
    if (!shown) return false;
    // Section 0 is fixed here, so only rows of a table's first section can be touched this way.
    const CGRect rect = shown->rectForRowAt({0, row});
    // The row's rectangle is in the table's content, so the scrolled distance is taken off to get
    // the point on screen. A row at y 88 of height 44, in a table scrolled by 20, is pressed at 88
    // + 22 - 20 = 90.
    return quorvel::testing::PressThroughWindow(
        driver_, table,
        {rect.x + rect.width / 2, rect.y + rect.height / 2 - shown->contentOffset().y});
  }

  // One call of screens_.chat. The flag stays optional so that a test can tell "not the owner"
  // (false) from "not said" (nullopt).
  struct OpenedChat {
    QuorvelConversationItem conversation;
    std::optional<bool> channelIsOwned;
  };

  // Read once, in SetUp, so a fixture that wants the seeded data must set it in its constructor.
  bool seed_ = false;
  // Declared before homeEnv_, whose initializer reads its path; members are built in the order
  // they are declared.
  qtest::TempDir home_{"channel_screens_e2e"};
  qtest::ScopedEnv homeEnv_{"QUORVEL_HOME", home_.path()};
  qtest::ScopedEnv keyEnv_{"QUORVEL_IM_BUILTIN_KEY", kBuiltinKey};
  qtest::ScopedEnv uiTest_{"QUORVEL_UI_TEST", std::nullopt};
  quorvel::testing::UIKitDriver driver_;
  platform::foundation::Application application_{NotificationCenter::Default()};
  platform::foundation::Bundle bundle_{R"({"CFBundleIdentifier": "velmora.next"})", std::nullopt};
  platform::foundation::MemoryUserDefaults defaults_;
  platform::security::MemoryKeychain keychain_;
  RecordingAppShell appShell_;
  // Guards console_, which the server's callback fills and PrintedCode reads.
  std::mutex mutex_;
  std::vector<std::string> console_;
  std::unique_ptr<devserver::DevServer> server_;
  std::string address_;
  std::shared_ptr<QuorvelNetworkService> network_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  std::shared_ptr<QuorvelSessionStore> store_;
  // Handed to the controllers when they are built, so a change to it belongs before that.
  ChannelScreens screens_;
  std::vector<OpenedChat> chats_;
  std::shared_ptr<UINavigationController> navigation_;
  std::unique_ptr<ClientProcess> owner_;
};

TEST_F(ChannelScreensDevServer, AListenerFindsTheOwnersChannelListensAndReadsItsPosts) {
  // The owner goes first, so the channel is already on the server when the listener's list loads.
  // The empty list checked below then shows that the list holds back channels of others, not that
  // there are none.
  ASSERT_NO_FATAL_FAILURE(logInOwner("13700000011"));
  auto created = ownerCommand("channel-create 读书频道", "channel-created ");
  ASSERT_TRUE(created);
  const std::vector<std::string> made = Fields(*created);
  ASSERT_EQ(made.size(), 3u) << *created;
  // Here 0 is the good outcome, unlike the 1 of "login" and "sent".
  ASSERT_EQ(made[2], "0") << *created;
  const std::string channelId = made[1];
  ASSERT_NE(channelId, "-");

  ASSERT_NO_FATAL_FAILURE(logInListener("13700000012"));
  auto list = std::make_shared<ChannelListViewController>(store_, screens_);
  navigation_ = std::make_shared<UINavigationController>(list);
  driver_.show(navigation_);
  driver_.pump();
  EXPECT_TRUE(list->displayedChannels().empty()) << "the listener neither owns nor listens yet";

  ASSERT_TRUE(driver_.typeText("channelSearchField.field", "读书"));
  // The list waits this long after the typing before it searches. Once that delay has passed,
  // PumpUntil waits in real time for the server's answer.
  driver_.advance(ChannelListViewController::kSearchDelaySeconds);
  ASSERT_TRUE(PumpUntil([&] { return !list->displayedChannels().empty(); }))
      << ::testing::PrintToString(driver_.toasts());
  ASSERT_EQ(list->displayedChannels().front().channelId, channelId);
  EXPECT_EQ(list->displayedChannels().front().name, "读书频道");
  EXPECT_FALSE(list->displayedChannels().front().isOwned);

  // Touched as a person does: nothing of the search lies over the results.
  ASSERT_TRUE(touchRow(ChannelListViewController::kTableIdentifier, 0));
  driver_.finishAnimations();
  auto detail =
      std::dynamic_pointer_cast<ChannelDetailViewController>(navigation_->viewControllers().back());
  ASSERT_TRUE(detail);
  // A listener gets three rows in section 1; the test uses row 1 to open the conversation and row
  // 2 to listen.
  EXPECT_EQ(detail->tableView()->numberOfRowsInSection(1), 3) << "not the owner's five";

  ASSERT_TRUE(driver_.tapRow(ChannelDetailViewController::kTableIdentifier, {1, 2}));
  ASSERT_TRUE(PumpUntil([&] { return toasted("已收听频道"); }));
  // The open page must follow the change by itself: both its channel and its header are read
  // without opening it again.
  EXPECT_TRUE(detail->channel().isListened);
  EXPECT_EQ(detail->headerView()->stateLabel->text(), "已收听");
  // What the owner publishes reaches the listener's conversation.
  auto sent = ownerCommand("channel-text " + channelId + " 第一期：新书推荐 📚", "sent ");
  ASSERT_TRUE(sent);
  ASSERT_EQ(*sent, "sent 1 -");
  // Built by hand from the type and the channel's id. Its id() is the key into the store's
  // messages here, and later the check that the screen opened this same conversation.
  QuorvelConversationItem conversation;
  conversation.conversationType = 3;
  conversation.targetId = channelId;
  ASSERT_TRUE(PumpUntil([&] {
    // Loads again on each round, so a post that arrives after one load is found by a later one.
    store_->loadMessages(conversation, std::nullopt, false, false);
    const auto& byConversation = store_->messagesByConversation.get();
    auto messages = byConversation.find(conversation.id());
    // The conversation may have no entry yet; this test must come first, as the iterator may not
    // be read then.
    return messages != byConversation.end() &&
           std::any_of(messages->second.begin(), messages->second.end(),
                       [](const QuorvelDisplayMessage& m) {
                         // The text alone would not show who wrote it: to the listener, the
                         // owner's post must count as incoming.
                         return m.text == "第一期：新书推荐 📚" && !m.isOutgoing;
                       });
  }));

  // Listening opens the channel's conversation, not as its owner.
  ASSERT_TRUE(driver_.tapRow(ChannelDetailViewController::kTableIdentifier, {1, 1}));
  ASSERT_EQ(chats_.size(), 1u);
  EXPECT_EQ(chats_[0].conversation.id(), conversation.id());
  // Compares with a set optional, so a chat opened without saying who owns the channel fails as
  // well.
  EXPECT_EQ(chats_[0].channelIsOwned, std::optional<bool>(false));
}

TEST_F(ChannelScreensDevServer, AChannelMadeOnTheFormIsThereOnceWhateverBackDoes) {
  // No owner process here: the listener's own session makes the channel.
  ASSERT_NO_FATAL_FAILURE(logInListener("13700000013"));
  auto list = std::make_shared<ChannelListViewController>(store_, screens_);
  navigation_ = std::make_shared<UINavigationController>(list);
  driver_.show(navigation_);
  driver_.pump();
  ASSERT_TRUE(driver_.tap("createChannelNavigationButton"));
  driver_.finishAnimations();
  ASSERT_TRUE(
      std::dynamic_pointer_cast<CreateChannelViewController>(navigation_->topViewController()));
  ASSERT_TRUE(driver_.typeText("channelNameField", "周末读书会"));
  ASSERT_TRUE(driver_.tap("createChannelButton"));
  ASSERT_TRUE(PumpUntil([&] {
    return std::dynamic_pointer_cast<ChannelDetailViewController>(
               navigation_->topViewController()) != nullptr;
  }));
  // The toast is over the channel's page; ending the animations ends it.
  EXPECT_TRUE(toasted("频道已创建"));
  driver_.advance(0.5);
  driver_.keepScreenshot("channel-created-detail");
  driver_.finishAnimations();

  // Back leads to the list, which holds the one channel made.
  navigation_->popViewControllerAnimated(false);
  driver_.finishAnimations();
  driver_.pump();
  // One step back must reach the list itself; a creation form left in between would be on top here
  // instead.
  ASSERT_EQ(navigation_->topViewController(), list);
  ASSERT_TRUE(PumpUntil([&] { return !list->displayedChannels().empty(); }));
  size_t named = 0;
  // Each match adds 1, so a channel listed twice gives 2. The size check after it also rules out
  // an extra entry under another name.
  for (const auto& channel : list->displayedChannels()) named += channel.name == "周末读书会";
  EXPECT_EQ(named, 1u);
  EXPECT_EQ(list->displayedChannels().size(), 1u);
}

class ChatroomDevServer : public ChannelScreensDevServer {
 protected:
  // Set in the constructor because gtest calls SetUp, which reads seed_, only after the object is
  // built.
  ChatroomDevServer() { seed_ = true; }
};

TEST_F(ChatroomDevServer, AJoinedChatroomShowsItsHistoryWhatIsSentAndWhatArrives) {
  ASSERT_NO_FATAL_FAILURE(logInOwner("13700000021"));
  // The other person is in the room before the listener joins. With value_or, a missing answer
  // fails as a plain mismatch instead of reading an empty optional.
  ASSERT_EQ(
      ownerCommand(std::string("chatroom-join ") + devserver::kSeedChatroom, "chatroom-joined ")
          .value_or(""),
      "chatroom-joined 0");
  ASSERT_NO_FATAL_FAILURE(logInListener("13700000022"));
  std::shared_ptr<ChatViewController> chat;
  screens_.chat = [&](ChannelScreens::Store store, const QuorvelConversationItem& conversation,
                      std::optional<bool> owned) {
    chats_.push_back({conversation, owned});
    chat = std::make_shared<ChatViewController>(store, conversation, owned);
    return chat;
  };
  // An empty page below the join form, so that the test can tell exactly where Back would lead.
  auto root = std::make_shared<UIViewController>();
  navigation_ = std::make_shared<UINavigationController>(root);
  driver_.show(navigation_);
  navigation_->pushViewController(std::make_shared<ChatroomJoinViewController>(store_, screens_),
                                  false);
  driver_.finishAnimations();
  ASSERT_TRUE(driver_.typeText("chatroomIdField", devserver::kSeedChatroom));
  ASSERT_TRUE(driver_.tap("joinChatroomButton"));
  ASSERT_TRUE(PumpUntil([&] {
    return std::dynamic_pointer_cast<ChatroomDetailViewController>(
               navigation_->topViewController()) != nullptr;
  })) << ::testing::PrintToString(driver_.toasts());
  driver_.finishAnimations();
  // The join form gave way to the room: Back leads where it was opened from.
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);
  EXPECT_EQ(navigation_->viewControllers()[0], root);

  ASSERT_TRUE(driver_.tapRow(ChatroomDetailViewController::kTableIdentifier, {1, 1}));
  driver_.finishAnimations();
  ASSERT_TRUE(chat);
  // Asks the screen afresh each time, and takes the direction into account, so that a message
  // shown on the wrong side does not pass.
  const auto shows = [&](const std::string& text, bool outgoing) {
    for (const QuorvelDisplayMessage& m : chat->currentMessages()) {
      if (m.text == text && m.isOutgoing == outgoing) return true;
    }
    return false;
  };
  // Like PumpUntil, but it also moves the driver's time on by 0.05 s a round, so that timed work
  // of the chat screen runs while the real answers come in.
  const auto follow = [&](const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      driver_.advance(0.05);
      return ready();
    });
  };
  EXPECT_TRUE(follow([&] { return shows("大家好，这里是大厅。", false); }))
      << chat->currentMessages().size();

  // Sent here: it stays, and the other person receives it.
  const size_t peerFrom = owner_->line_count();
  ASSERT_TRUE(driver_.typeText("messageComposer", "我来了 👋"));
  ASSERT_TRUE(driver_.tap("sendMessageButton"));
  EXPECT_TRUE(follow([&] { return shows("我来了 👋", true); }));
  // Looks for the text anywhere in the line, since the child prints other fields around it.
  // Counting from before the send keeps earlier lines out.
  EXPECT_TRUE(owner_->WaitFor(
      [](const std::string& line) { return line.find("我来了") != std::string::npos; }, peerFrom));
  // Two more seconds give the store's reloads time to run: a message shown only at the moment of
  // sending would be gone afterwards.
  driver_.advance(2);
  EXPECT_TRUE(shows("我来了 👋", true)) << "still there after the store's reloads";

  // Said there: it arrives here.
  ASSERT_EQ(
      ownerCommand(std::string("chatroom-text ") + devserver::kSeedChatroom + " 欢迎欢迎", "sent ")
          .value_or(""),
      "sent 1 -");
  EXPECT_TRUE(follow([&] { return shows("欢迎欢迎", false); }));
  // The new arrival must add to the conversation: the history and the listener's own message are
  // still there beside it.
  EXPECT_TRUE(shows("大家好，这里是大厅。", false));
  EXPECT_TRUE(shows("我来了 👋", true));
  driver_.keepScreenshot("chatroom-conversation");
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  // ThreadSanitizer calls this function by its exact name when it starts, hence the C linkage.
  // Each line mutes race reports that involve one library; races elsewhere are still reported.
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
