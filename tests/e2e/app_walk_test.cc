// The whole app end to end: two people, each the app's screens in a process
// of their own (app_screen_client), against the dev server in this process.
// They do what people do, by tapping and typing on the screens, and each
// step checks what the other one then sees, by identifier and text. At every
// step both save a screenshot under the build folder's test artifacts
// ("walk-<step>-<person>.png"), so a person can look through the walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/proto/src/business/login_test_env.h"
#include "tests/e2e/client_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tools/dev_server/dev_server.h"

namespace {

using core::stn::testing::kBuiltinKey;
using qtest::e2e::ClientProcess;

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// A PNG of one green pixel.
std::string TinyPng() {
  static const unsigned char kBytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0x60, 0xf8, 0xcf, 0x00, 0x00, 0x02, 0x02, 0x01, 0x00, 0x7b, 0x09, 0x81,
      0x78, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof(kBytes));
}

// One person: the app in a child process, driven a command at a time.
class Person {
 public:
  Person(std::string name, const std::string& home)
      : name_(std::move(name)), app_(home, kBuiltinKey) {}

  bool ready() { return app_.WaitForPrefix("ready").has_value(); }

  // Sends |command| and returns its answer: the first line after it that
  // starts with the command's name.
  std::string Do(const std::string& command) {
    const std::string verb = command.substr(0, command.find(' '));
    const size_t from = app_.line_count();
    if (!app_.Send(command)) return "";
    // Waits inside the client are bounded at 30 s; the answer comes after.
    return app_.WaitForPrefix(verb + " ", from, 60000)
        .value_or(app_.WaitForPrefix(verb, from, 1).value_or(""));
  }
  // Whether the answer to |command| is "<verb> 1...".
  ::testing::AssertionResult Ok(const std::string& command) {
    const std::string answer = Do(command);
    const std::string verb = command.substr(0, command.find(' '));
    if (answer.rfind(verb + " 1", 0) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name_ << ": \"" << command << "\" answered \"" << answer
                                         << "\"; on screen: " << Do("texts");
  }
  ::testing::AssertionResult Sees(const std::string& text) { return Ok("wait-text " + text); }

  void Shot(const std::string& step) {
    const std::string dir = QUORVEL_TEST_ARTIFACTS_DIR;
    std::filesystem::create_directories(dir);
    Do("screenshot " + dir + "/walk-" + step + "-" + name_ + ".png");
  }

  std::string Id() {
    const std::string answer = Do("me");
    return answer.size() > 3 ? answer.substr(3) : "";
  }

  bool Quit() { return app_.Quit(); }

 private:
  const std::string name_;
  ClientProcess app_;
};

class AppWalkDevServer : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::DevServerOptions options;
    options.key = kBuiltinKey;
    options.advertise = "127.0.0.1";
    options.log_folder = home_.path() + "/server-logs";
    options.state_file = home_.path() + "/server-state.json";
    StartServer(options);
    ASSERT_TRUE(server_->ok()) << server_->error();
  }

  void TearDown() override {
    for (Person* person : {a_.get(), b_.get()}) {
      if (person != nullptr) person->Quit();
    }
    a_.reset();
    b_.reset();
    if (server_) server_->im().Stop();
    server_.reset();
  }

  void StartServer(const devserver::DevServerOptions& options) {
    options_ = options;
    server_ = std::make_unique<devserver::DevServer>(options, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      console_.push_back(line);
    });
  }

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(server_->api_port()); }

  std::string PrintedCode(const std::string& mobile) {
    const std::string prefix = "code for " + mobile + ": ";
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = console_.rbegin(); it != console_.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return "";
  }

  // A person starts the app and logs in with the code the server printed.
  std::unique_ptr<Person> LogIn(const std::string& name, const std::string& mobile) {
    auto person = std::make_unique<Person>(name, home_.path() + "/" + name);
    EXPECT_TRUE(person->ready()) << name << " did not start";
    EXPECT_EQ(person->Do("code " + Address() + " " + mobile), "code -");
    EXPECT_TRUE(qtest::WaitUntil([&] { return !PrintedCode(mobile).empty(); }));
    EXPECT_TRUE(person->Ok("login " + PrintedCode(mobile)));
    EXPECT_TRUE(person->Ok("wait tab.icon_contacts"));
    return person;
  }

  // The server makes two people friends, as an accepted request would.
  void Befriend(const std::string& a, const std::string& b) {
    const int64_t version = server_->dev_im().Update([&](devserver::DevImState& state) {
      const int64_t v = state.NextVersion(server_->dev_im().Now());
      for (auto [owner, other] : {std::pair(a, b), std::pair(b, a)}) {
        devserver::DevRelation& relation = state.Relation(owner, other);
        relation.is_friend = true;
        relation.updated_at = v;
      }
      return v;
    });
    server_->dev_im().AnnounceFriends(a, version, -1);
    server_->dev_im().AnnounceFriends(b, version, -1);
  }

  // The server goes away with what it keeps, and comes back on the same
  // ports with the same state.
  void StopServer() {
    ASSERT_TRUE(server_->Save());
    options_.api_port = server_->api_port();
    options_.route_port = server_->route_port();
    options_.long_port = server_->long_port();
    options_.storage_port = server_->storage_port();
    server_->im().Stop();
    server_.reset();
  }
  void RestartServer() {
    StartServer(options_);
    ASSERT_TRUE(server_->ok()) << server_->error();
  }

  void Shots(const std::string& step) {
    a_->Shot(step);
    b_->Shot(step);
  }

  qtest::TempDir home_{"app_walk_e2e"};
  std::mutex mutex_;
  std::vector<std::string> console_;
  devserver::DevServerOptions options_;
  std::unique_ptr<devserver::DevServer> server_;
  std::unique_ptr<Person> a_;
  std::unique_ptr<Person> b_;
};

TEST_F(AppWalkDevServer, TwoPeopleBefriendEachOtherAndChat) {
  // 1. Both log in; A finds B by id and asks; B accepts on the requests
  //    screen; both see each other among their contacts.
  a_ = LogIn("a", "13600000001");
  b_ = LogIn("b", "13600000002");
  const std::string aId = a_->Id();
  const std::string bId = b_->Id();
  ASSERT_NE(aId, "-");
  ASSERT_NE(bId, "-");
  Shots("1-logged-in");

  ASSERT_TRUE(a_->Ok("tap tab.icon_contacts"));
  ASSERT_TRUE(a_->Ok("tap contacts.addFriendButton"));
  ASSERT_TRUE(a_->Ok("type addFriendUserIdField " + bId));
  ASSERT_TRUE(a_->Ok("tap addFriendSendButton"));
  ASSERT_TRUE(a_->Ok("wait addFriendProfileSendButton"));
  ASSERT_TRUE(a_->Ok("tap addFriendProfileSendButton"));
  ASSERT_TRUE(a_->Ok("wait-toast 好友申请已发送"));

  ASSERT_TRUE(b_->Ok("tap tab.icon_contacts"));
  ASSERT_TRUE(b_->Ok("tap contacts.friendRequestsButton"));
  ASSERT_TRUE(b_->Ok("wait friendRequest.accept." + aId));
  Shots("1-request");
  ASSERT_TRUE(b_->Ok("tap friendRequest.accept." + aId));
  ASSERT_TRUE(b_->Ok("wait-toast 已接受好友申请"));
  ASSERT_TRUE(b_->Ok("back"));
  ASSERT_TRUE(b_->Ok("wait contacts.contact." + aId));
  ASSERT_TRUE(a_->Ok("wait contacts.contact." + bId));
  Shots("1-friends");

  // 2. A opens the conversation with B from the contacts tab and writes; B's
  //    first tab shows it on top with its unread count; B opens it and
  //    replies; A reads the reply live.
  ASSERT_TRUE(a_->Ok("tap contacts.contact." + bId));
  ASSERT_TRUE(a_->Ok("wait friendDetail.conversation"));
  ASSERT_TRUE(a_->Ok("tap friendDetail.conversation"));
  ASSERT_TRUE(a_->Ok("wait messageComposer"));
  ASSERT_TRUE(a_->Ok("type messageComposer 周末一起去爬山吗？"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("周末一起去爬山吗？"));
  ASSERT_TRUE(a_->Ok("type messageComposer https://example.com/trail"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("example.com/trail"));
  Shots("2-sent");

  ASSERT_TRUE(b_->Ok("tap tab.icon_message_circle"));
  // A link's row shows its site.
  ASSERT_TRUE(b_->Sees("example.com"));
  const std::string top = b_->Do("cell conversation.list 0 0");
  EXPECT_NE(top.find("2"), std::string::npos) << "the unread count: " << top;
  Shots("2-list");
  ASSERT_TRUE(b_->Ok("row conversation.list 0 0"));
  ASSERT_TRUE(b_->Ok("wait messageComposer"));
  ASSERT_TRUE(b_->Sees("周末一起去爬山吗？"));
  ASSERT_TRUE(b_->Ok("type messageComposer 好啊，周六早上见"));
  ASSERT_TRUE(b_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("好啊，周六早上见"));
  Shots("2-reply");

  // A sends a picture, a file, a voice message and a poll, and quotes B's
  // reply; B reads each of them in order.
  const std::string picture = home_.path() + "/trail.png";
  const std::string notes = home_.path() + "/路线说明.txt";
  ASSERT_TRUE(WriteFile(picture, TinyPng()));
  ASSERT_TRUE(WriteFile(notes, "早上七点在山脚集合。\n"));
  ASSERT_TRUE(a_->Ok("tap attachmentButton"));
  ASSERT_TRUE(a_->Ok("tap attachment.图片"));
  ASSERT_TRUE(a_->Ok("pick-photos " + picture));
  ASSERT_TRUE(b_->Ok("wait messageAttachment"));
  ASSERT_TRUE(a_->Ok("tap attachmentButton"));
  ASSERT_TRUE(a_->Ok("tap attachment.文件"));
  ASSERT_TRUE(a_->Ok("pick-documents " + notes));
  ASSERT_TRUE(b_->Sees("路线说明.txt"));
  ASSERT_TRUE(a_->Ok("tap attachmentButton"));
  ASSERT_TRUE(a_->Ok("tap attachment.uiTestAudio"));
  ASSERT_TRUE(b_->Ok("wait voiceMessage"));
  ASSERT_TRUE(a_->Ok("tap attachmentButton"));
  ASSERT_TRUE(a_->Ok("tap attachment.投票"));
  ASSERT_TRUE(a_->Ok("type pollComposerQuestion 几点出发？"));
  ASSERT_TRUE(a_->Ok("type pollComposerOption.0 六点"));
  ASSERT_TRUE(a_->Ok("type pollComposerOption.1 七点"));
  ASSERT_TRUE(a_->Ok("tap composerFormSendButton"));
  ASSERT_TRUE(b_->Sees("几点出发？"));
  const std::string reply = a_->Do("row-of messageList 好啊，周六早上见");
  ASSERT_NE(reply, "row-of -");
  ASSERT_TRUE(a_->Ok("swipe messageList " + reply.substr(7) + " 引用"));
  ASSERT_TRUE(a_->Ok("type messageComposer 六点太早了"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(b_->Sees("六点太早了"));
  Shots("2-media");

  // 3. A recalls the first message and B sees the notice in its place.
  const std::string first = a_->Do("row-of messageList 周末一起去爬山吗？");
  ASSERT_NE(first, "row-of -");
  ASSERT_TRUE(a_->Ok("menu messageList " + first.substr(7) + " 撤回"))
      << a_->Do("menu-titles messageList " + first.substr(7));
  ASSERT_TRUE(a_->Ok("alert 撤回"));
  ASSERT_TRUE(a_->Ok("wait-toast 已撤回消息"));
  // The notice stands where the message stood, near the top of B's list.
  ASSERT_TRUE(qtest::WaitUntil(
      [&] { return b_->Do("row-of messageList 消息已被撤回") != "row-of -"; }, 30000))
      << b_->Do("texts");
  EXPECT_EQ(b_->Do("row-of messageList 周末一起去爬山吗？"), "row-of -");
  // B deletes a message of its own for itself; A still has it.
  ASSERT_TRUE(b_->Ok("type messageComposer 这条发错了"));
  ASSERT_TRUE(b_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("这条发错了"));
  const std::string wrong = b_->Do("row-of messageList 这条发错了");
  ASSERT_NE(wrong, "row-of -");
  ASSERT_TRUE(b_->Ok("menu messageList " + wrong.substr(7) + " 删除"))
      << b_->Do("menu-titles messageList " + wrong.substr(7));
  ASSERT_TRUE(b_->Ok("alert 删除"));
  ASSERT_TRUE(b_->Ok("wait-text-gone 这条发错了"));
  ASSERT_TRUE(a_->Sees("这条发错了"));
  Shots("3-recall-delete");
}

TEST_F(AppWalkDevServer, AGroupAChannelAStoryAndANewNickname) {
  // The App API names no caller, and the dev server acts for the latest
  // login: A logs in last, so that the story A posts is A's.
  b_ = LogIn("b", "13600000012");
  a_ = LogIn("a", "13600000011");
  const std::string aId = a_->Id();
  const std::string bId = b_->Id();
  Befriend(aId, bId);
  ASSERT_TRUE(a_->Ok("tap tab.icon_contacts"));
  ASSERT_TRUE(a_->Ok("wait contacts.contact." + bId));

  // 4. A makes a group with B, renames it, and both write in it.
  ASSERT_TRUE(a_->Ok("tap contacts.groupChatsButton"));
  ASSERT_TRUE(a_->Ok("tap groupChatsCreateButton"));
  ASSERT_TRUE(a_->Ok("type groupNameField 周末爬山"));
  ASSERT_TRUE(a_->Ok("type groupMembersField " + bId));
  ASSERT_TRUE(a_->Ok("tap createGroupButton"));
  ASSERT_TRUE(a_->Ok("wait messageComposer"));
  ASSERT_TRUE(a_->Ok("type messageComposer 大家周六见"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("大家周六见"));
  ASSERT_TRUE(a_->Ok("tap conversationInfoButton"));
  ASSERT_TRUE(a_->Ok("wait groupSettingsTable"));
  ASSERT_TRUE(a_->Ok("row groupSettingsTable 0 3"));
  ASSERT_TRUE(a_->Ok("alert-field 0 周六爬山小队"));
  ASSERT_TRUE(a_->Ok("alert 保存"));
  ASSERT_TRUE(a_->Ok("wait-toast 群名称已更新"));
  Shots("4-group-renamed");
  ASSERT_TRUE(b_->Ok("tap tab.icon_message_circle"));
  ASSERT_TRUE(b_->Sees("大家周六见"));
  ASSERT_TRUE(b_->Ok("row conversation.list 0 0"));
  ASSERT_TRUE(b_->Ok("wait messageComposer"));
  ASSERT_TRUE(b_->Ok("type messageComposer 收到，我带水"));
  ASSERT_TRUE(b_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Ok("back"));
  ASSERT_TRUE(a_->Sees("收到，我带水"));
  // The group list brings B the group's new name.
  ASSERT_TRUE(b_->Ok("tab-root"));
  ASSERT_TRUE(b_->Ok("tap tab.icon_contacts"));
  ASSERT_TRUE(b_->Ok("tap contacts.groupChatsButton"));
  ASSERT_TRUE(b_->Sees("周六爬山小队"));
  Shots("4-group-chat");

  // A makes a channel; B finds it, listens, and reads what A publishes.
  ASSERT_TRUE(a_->Ok("tab-root"));
  ASSERT_TRUE(a_->Ok("tap tab.icon_contacts"));
  ASSERT_TRUE(a_->Ok("tap contacts.channelsButton"));
  ASSERT_TRUE(a_->Ok("tap createChannelNavigationButton"));
  ASSERT_TRUE(a_->Ok("type channelNameField 山野读书会"));
  ASSERT_TRUE(a_->Ok("tap createChannelButton"));
  ASSERT_TRUE(a_->Ok("wait-toast 频道已创建"));
  ASSERT_TRUE(b_->Ok("tab-root"));
  ASSERT_TRUE(b_->Ok("tap tab.icon_contacts"));
  ASSERT_TRUE(b_->Ok("tap contacts.channelsButton"));
  ASSERT_TRUE(b_->Ok("type channelSearchField.field 山野"));
  ASSERT_TRUE(b_->Sees("山野读书会"));
  ASSERT_TRUE(b_->Ok("row channelList 0 0"));
  ASSERT_TRUE(b_->Ok("row channelDetailTable 1 2"));
  ASSERT_TRUE(b_->Ok("wait-toast 已收听频道"));
  ASSERT_TRUE(a_->Ok("row channelDetailTable 1 1"));
  ASSERT_TRUE(a_->Ok("wait messageComposer"));
  ASSERT_TRUE(a_->Ok("type messageComposer 第一期：山野里的书"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("第一期：山野里的书"));
  ASSERT_TRUE(b_->Ok("row channelDetailTable 1 1"));
  ASSERT_TRUE(b_->Sees("第一期：山野里的书"));
  Shots("4-channel");

  // 5. A posts a story; B sees it in the tray and opens it. Both open the
  //    discovery tab.
  ASSERT_TRUE(a_->Ok("tab-root"));
  ASSERT_TRUE(a_->Ok("tap tab.icon_discovery"));
  ASSERT_TRUE(a_->Ok("tap discoveryStoriesButton"));
  ASSERT_TRUE(a_->Ok("tap storiesAddButton"));
  ASSERT_TRUE(a_->Ok("type storyComposerTextView 山顶的日出 🌄"));
  ASSERT_TRUE(a_->Ok("tap storyComposerPublishButton"));
  ASSERT_TRUE(a_->Ok("wait-gone storyComposerPublishButton"));
  ASSERT_TRUE(b_->Ok("tab-root"));
  ASSERT_TRUE(b_->Ok("tap tab.icon_discovery"));
  ASSERT_TRUE(b_->Ok("wait discoveryStoriesButton"));
  Shots("5-discovery");
  ASSERT_TRUE(b_->Ok("tap discoveryStoriesButton"));
  ASSERT_TRUE(b_->Ok("tap storiesRefreshButton"));
  ASSERT_TRUE(b_->Ok("wait storiesTrayItem." + aId));
  ASSERT_TRUE(b_->Ok("tap storiesTrayItem." + aId));
  ASSERT_TRUE(b_->Ok("wait storyTextDetailBody"));
  ASSERT_TRUE(b_->Sees("山顶的日出 🌄"));
  Shots("5-story");
  ASSERT_TRUE(b_->Ok("tap storyTextDetailCloseButton"));

  // 6. A gives themself a new nickname; B sees it among the contacts.
  ASSERT_TRUE(a_->Ok("tab-root"));
  ASSERT_TRUE(a_->Ok("tap tab.icon_profile"));
  ASSERT_TRUE(a_->Ok("tap profileHeader"));
  ASSERT_TRUE(a_->Ok("wait profileDisplayNameField"));
  ASSERT_TRUE(a_->Ok("clear profileDisplayNameField"));
  ASSERT_TRUE(a_->Ok("type profileDisplayNameField 山野阿杰"));
  ASSERT_TRUE(a_->Ok("tap profileEditSaveButton"));
  ASSERT_TRUE(a_->Ok("wait-gone profileEditSaveButton"));
  ASSERT_TRUE(b_->Ok("tab-root"));
  ASSERT_TRUE(b_->Ok("tap tab.icon_contacts"));
  // The friend's details ask for the profile afresh.
  ASSERT_TRUE(b_->Ok("tap contacts.contact." + aId));
  ASSERT_TRUE(b_->Sees("山野阿杰"));
  Shots("6-nickname");
}

TEST_F(AppWalkDevServer, TheServerGoesAwayAndComesBack) {
  a_ = LogIn("a", "13600000021");
  b_ = LogIn("b", "13600000022");
  const std::string aId = a_->Id();
  const std::string bId = b_->Id();
  Befriend(aId, bId);
  ASSERT_TRUE(a_->Ok("tap tab.icon_contacts"));
  ASSERT_TRUE(a_->Ok("wait contacts.contact." + bId));
  ASSERT_TRUE(a_->Ok("tap contacts.contact." + bId));
  ASSERT_TRUE(a_->Ok("tap friendDetail.conversation"));
  ASSERT_TRUE(a_->Ok("wait messageComposer"));

  // 7. The server stops: both cards show the lost connection; once it is
  //    back both recover by themselves.
  ASSERT_NO_FATAL_FAILURE(StopServer());
  ASSERT_TRUE(b_->Ok("tap tab.icon_message_circle"));
  ASSERT_TRUE(b_->Ok("wait-text-gone 已连接"));
  Shots("7-server-gone");
  // A writes while the link is down: the text stays in the composer.
  ASSERT_TRUE(
      qtest::WaitUntil([&] { return a_->Do("connection") != "connection 正常连接"; }, 30000));
  ASSERT_TRUE(a_->Ok("type messageComposer 服务器还在吗？"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("IM 服务尚未连接"));
  ASSERT_TRUE(a_->Ok("alert 确定"));
  EXPECT_EQ(a_->Do("text messageComposer"), "text 服务器还在吗？");
  ASSERT_NO_FATAL_FAILURE(RestartServer());
  ASSERT_TRUE(b_->Sees("已连接"));
  // Back on line, A sends it again and B gets it.
  ASSERT_TRUE(
      qtest::WaitUntil([&] { return a_->Do("connection") == "connection 正常连接"; }, 30000));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("服务器还在吗？"));
  ASSERT_TRUE(b_->Sees("服务器还在吗？"));
  ASSERT_TRUE(a_->Ok("tab-root"));
  ASSERT_TRUE(a_->Ok("tap tab.icon_message_circle"));
  ASSERT_TRUE(a_->Sees("已连接"));
  Shots("7-server-back");
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
