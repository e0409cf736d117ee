// The whole app end to end: two people, each the app's screens in a process
// of their own (app_screen_client), against the dev server in this process.
// They do what people do, by tapping and typing on the screens, and each
// step checks what the other one then sees, by identifier and text. At every
// step both save a screenshot under the build folder's test artifacts
// ("walk-<step>-<person>.png"), so a person can look through the walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/proto/src/business/login_test_env.h"
#include "tests/e2e/client_process.h"
#include "tests/support/im_server/im_test_server.h"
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

// A PNG of 16 by 16 orange (ff6a00) pixels: a new avatar, easy to tell from
// the default ones.
std::string OrangePng() {
  static const unsigned char kBytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x91, 0x68, 0x36, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78,
      0xda, 0x63, 0xf8, 0x9f, 0xc5, 0x40, 0x12, 0x62, 0x18, 0xd5, 0x30, 0xaa, 0x61, 0xf8,
      0x6a, 0x00, 0x00, 0xea, 0x77, 0x69, 0x10, 0x30, 0xec, 0x53, 0xbf, 0x00, 0x00, 0x00,
      0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof(kBytes));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files under |folder| whose extension is |extension|.
std::vector<std::filesystem::path> FilesIn(const std::string& folder,
                                           const std::string& extension) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == extension) found.push_back(it->path());
  }
  return found;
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
  // B opened the conversation: A's messages show that B read them.
  ASSERT_TRUE(a_->Ok("wait-label messageList 已读 周末一起去爬山吗？"));
  ASSERT_TRUE(a_->Ok("wait-label messageList 已读 example.com/trail"));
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
  // B votes for the later time; A's poll counts B's vote.
  const std::string option = b_->Do("find pollOption.");
  ASSERT_NE(option, "find -");
  const std::string poll = option.substr(5, option.rfind('.') - 5);
  ASSERT_TRUE(b_->Ok("tap " + poll + ".1"));
  ASSERT_TRUE(b_->Ok("wait-value " + poll + ".1 已选择，1票，不可更改"));
  ASSERT_TRUE(a_->Ok("wait-value " + poll + ".1 1票"));
  ASSERT_TRUE(a_->Ok("wait-value " + poll + ".0 0票"));
  Shots("2-poll-vote");
  // A sends where A is: the picker takes the device's position and names
  // the place; B sees the map of it, its marker in the middle, on a
  // location card (the card shows no name).
  ASSERT_TRUE(a_->Ok("tap attachmentButton"));
  ASSERT_TRUE(a_->Ok("tap attachment.位置"));
  ASSERT_TRUE(a_->Ok("locate 30.2590 120.1388 西湖"));
  ASSERT_TRUE(a_->Sees("西湖"));
  a_->Shot("2-location-picker");
  ASSERT_TRUE(a_->Ok("tap sendLocationButton"));
  ASSERT_TRUE(a_->Ok("wait-gone sendLocationButton"));
  // The card's picture is a small JPEG of the map: its marker comes out
  // blurred, still far from the land around it.
  ASSERT_TRUE(b_->Ok("wait-image locationMessage 0d6efd 64"));
  Shots("2-location");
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

TEST_F(AppWalkDevServer, AGroupAChannelAStoryANewProfileAndALogUpload) {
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

  // 6. A gives themself a new avatar, picked from the photos, and a new
  //    nickname; B sees the name on A's details and the avatar among the
  //    contacts (the details draw the default one).
  const std::string avatar = home_.path() + "/avatar.png";
  ASSERT_TRUE(WriteFile(avatar, OrangePng()));
  ASSERT_TRUE(a_->Ok("tab-root"));
  ASSERT_TRUE(a_->Ok("tap tab.icon_profile"));
  ASSERT_TRUE(a_->Ok("tap profileHeader"));
  ASSERT_TRUE(a_->Ok("wait profileDisplayNameField"));
  ASSERT_TRUE(a_->Ok("row profileEditTable 0 0"));
  ASSERT_TRUE(a_->Ok("pick-photos " + avatar));
  ASSERT_TRUE(a_->Ok("wait-toast 头像已更新"));
  ASSERT_TRUE(a_->Ok("wait-image profileAvatarRow ff6a00"));
  ASSERT_TRUE(a_->Ok("clear profileDisplayNameField"));
  ASSERT_TRUE(a_->Ok("type profileDisplayNameField 山野阿杰"));
  a_->Shot("6-profile-edit");
  ASSERT_TRUE(a_->Ok("tap profileEditSaveButton"));
  ASSERT_TRUE(a_->Ok("wait-gone profileEditSaveButton"));
  ASSERT_TRUE(a_->Ok("wait-image profileHeader ff6a00"));
  ASSERT_TRUE(b_->Ok("tab-root"));
  ASSERT_TRUE(b_->Ok("tap tab.icon_contacts"));
  // The friend's details ask for the profile afresh.
  ASSERT_TRUE(b_->Ok("tap contacts.contact." + aId));
  ASSERT_TRUE(b_->Sees("山野阿杰"));
  b_->Shot("6-friend-detail");
  ASSERT_TRUE(b_->Ok("back"));
  ASSERT_TRUE(b_->Ok("wait-image contacts.contact." + aId + " ff6a00"));
  Shots("6-profile");

  // A sends a log file from the settings; the dev server keeps what A's
  // log held.
  ASSERT_TRUE(a_->Ok("row profileTable 1 0"));
  ASSERT_TRUE(a_->Ok("wait uploadExceptionLogs"));
  ASSERT_TRUE(a_->Ok("tap uploadExceptionLogs"));
  const std::string titles = a_->Do("alert-titles");
  const size_t at = titles.find("上传 ");
  ASSERT_NE(at, std::string::npos) << titles << "; on screen: " << a_->Do("texts");
  const std::string title = titles.substr(at, titles.find('|', at) - at);
  ASSERT_TRUE(a_->Ok("alert " + title));
  const std::string name = title.substr(std::string("上传 ").size());
  ASSERT_TRUE(a_->Ok("wait-toast 日志上传成功：" + name));
  // The row shows the result the next time the page draws its preferences.
  ASSERT_TRUE(a_->Ok("back"));
  ASSERT_TRUE(a_->Ok("row profileTable 1 0"));
  ASSERT_TRUE(a_->Sees("上传成功：" + name));
  a_->Shot("6-log-uploaded");
  const std::vector<std::filesystem::path> kept = FilesIn(options_.log_folder, ".qlog");
  ASSERT_EQ(kept.size(), 1u);
  const std::string uploaded = ReadFile(kept[0]);
  ASSERT_FALSE(uploaded.empty());
  bool fromALog = false;
  for (const std::filesystem::path& log : FilesIn(home_.path() + "/a", ".qlog")) {
    // A's log has grown since; what was sent is how it began.
    fromALog = fromALog || ReadFile(log).rfind(uploaded, 0) == 0;
  }
  EXPECT_TRUE(fromALog) << kept[0];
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

  // 7. The server hangs: its links stay open, but what reaches it is
  //    dropped unanswered. A's message goes out on the link that looks alive
  //    and is marked failed.
  server_->im().Script(qtest::im::ImPoint::kPublish, {qtest::im::ImFault::kDrop});
  ASSERT_TRUE(a_->Ok("type messageComposer 服务器还在吗？"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Ok("wait-label messageList 发送失败 服务器还在吗？"));
  ASSERT_TRUE(a_->Sees("消息发送失败（"));
  a_->Shot("7-send-failed");
  ASSERT_TRUE(a_->Ok("alert 确定"));

  // Then it stops: both cards show the lost connection; once it is back
  // both recover by themselves.
  ASSERT_NO_FATAL_FAILURE(StopServer());
  ASSERT_TRUE(b_->Ok("tap tab.icon_message_circle"));
  ASSERT_TRUE(b_->Ok("wait-text-gone 已连接"));
  Shots("7-server-gone");
  // A writes while the link is down: the app refuses the send and the text
  // stays in the composer.
  ASSERT_TRUE(
      qtest::WaitUntil([&] { return a_->Do("connection") != "connection 正常连接"; }, 30000));
  ASSERT_TRUE(a_->Ok("type messageComposer 现在呢？"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("IM 服务尚未连接"));
  ASSERT_TRUE(a_->Ok("alert 确定"));
  EXPECT_EQ(a_->Do("text messageComposer"), "text 现在呢？");
  ASSERT_NO_FATAL_FAILURE(RestartServer());
  ASSERT_TRUE(b_->Sees("已连接"));
  // Back on line, A retries the failed message from its menu and sends the
  // kept text; B gets both, and A's failed mark goes.
  ASSERT_TRUE(
      qtest::WaitUntil([&] { return a_->Do("connection") == "connection 正常连接"; }, 30000));
  const std::string failed = a_->Do("row-of messageList 服务器还在吗？");
  ASSERT_NE(failed, "row-of -");
  ASSERT_TRUE(a_->Ok("menu messageList " + failed.substr(7) + " 重试"))
      << a_->Do("menu-titles messageList " + failed.substr(7));
  ASSERT_TRUE(b_->Sees("服务器还在吗？"));
  ASSERT_TRUE(a_->Ok("wait-text-gone 发送失败"));
  ASSERT_TRUE(a_->Ok("tap sendMessageButton"));
  ASSERT_TRUE(a_->Sees("现在呢？"));
  ASSERT_TRUE(b_->Sees("现在呢？"));
  // Two new messages: what the hung server dropped did not come as well.
  const std::string row = b_->Do("cell conversation.list 0 0");
  EXPECT_EQ(row.substr(row.rfind('|') + 1), "2") << row;
  Shots("7-retried");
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
