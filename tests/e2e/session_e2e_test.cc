// The whole session end to end: app sessions (session_client: the real
// session store, App API client, native and IM client bridges, network
// service and core) in child processes of their own, against one dev server
// in this process on loopback. A person requests a code, reads it off the
// server's console and logs in; the session lands in the keychain file of the
// child's folder, survives a restart of the process and goes with the logout.
// Two such sessions exchange a text and recall it, and each posts and
// uploads as itself whoever logged in last.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/src/business/login_test_env.h"
#include "platform/foundation/base64.h"
#include "tests/e2e/client_process.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/dev_server.h"

namespace {

using core::stn::testing::kBuiltinKey;
using qtest::e2e::ClientProcess;
using qtest::e2e::Fields;

constexpr char kConnected[] = "正常连接";

// A "message" line, split.
struct ListedMessage {
  int64_t uid = 0;
  std::string sender;
  bool outgoing = false;
  std::string kind;
  std::string text;
};

class SessionEndToEndThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    requestLogPath_ = dir_.path() + "/requests.log";
    requestLog_ = std::fopen(requestLogPath_.c_str(), "w");
    ASSERT_NE(requestLog_, nullptr);
    devserver::DevServerOptions options;
    options.key = kBuiltinKey;
    options.advertise = "127.0.0.1";
    options.log_folder = dir_.path() + "/server-logs";
    server_ = std::make_unique<devserver::DevServer>(
        options,
        [this](const std::string& line) {
          std::lock_guard<std::mutex> lock(mutex_);
          console_.push_back(line);
        },
        requestLog_);
    ASSERT_TRUE(server_->ok()) << server_->error();
    address_ = "http://127.0.0.1:" + std::to_string(server_->api_port());
  }

  void TearDown() override {
    if (server_) server_->im().Stop();
    server_.reset();
    if (requestLog_) std::fclose(requestLog_);
  }

  std::unique_ptr<ClientProcess> Start(const std::string& name) {
    return std::make_unique<ClientProcess>(dir_.path() + "/" + name, kBuiltinKey);
  }

  // The code the server printed last for |mobile|, as a person reads it off.
  std::string PrintedCode(const std::string& mobile) {
    const std::string prefix = "code for " + mobile + ": ";
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = console_.rbegin(); it != console_.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
    }
    return "";
  }

  size_t CodesPrinted() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& line : console_) n += line.rfind("code for ", 0) == 0;
    return n;
  }

  // The App API requests to |endpoint| so far, from the request log.
  size_t Requests(const std::string& endpoint) {
    std::ifstream in(requestLogPath_);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
      n += line.find("/app-api/quorvel/" + endpoint) != std::string::npos;
    }
    return n;
  }

  // Requests a code, logs in with the printed one and waits until the long
  // link works; the user id the login answered, empty on failure.
  std::string LogIn(ClientProcess& client, const std::string& mobile) {
    if (!client.WaitForPrefix("ready ")) return "";
    size_t from = client.line_count();
    client.Send("code " + address_ + " " + mobile);
    auto sent = client.WaitForPrefix("code-sent ", from);
    EXPECT_EQ(sent.value_or(""), "code-sent -");
    const std::string code = PrintedCode(mobile);
    EXPECT_FALSE(code.empty());
    from = client.line_count();
    client.Send("login " + code);
    auto login = client.WaitForPrefix("login ", from);
    if (!login) return "";
    auto fields = Fields(*login);
    EXPECT_EQ(fields.size(), 4u) << *login;
    if (fields.size() != 4 || fields[1] != "1") {
      ADD_FAILURE() << *login;
      return "";
    }
    EXPECT_TRUE(WaitConnected(client, from)) << mobile;
    return fields[2];
  }

  static bool WaitConnected(ClientProcess& client, size_t from) {
    return client
        .WaitFor(
            [](const std::string& line) {
              auto f = Fields(line);
              return f.size() == 4 && f[0] == "state" && f[1] == "1" && f[2] == kConnected;
            },
            from)
        .has_value();
  }

  static std::string Keychain(ClientProcess& client) {
    const size_t from = client.line_count();
    client.Send("keychain");
    return client.WaitForPrefix("keychain ", from).value_or("");
  }

  // The stored message of |uid|, as the child's screens would show it.
  static std::optional<ListedMessage> Message(ClientProcess& client, int64_t uid) {
    const size_t from = client.line_count();
    client.Send("message " + std::to_string(uid));
    auto line = client.WaitForPrefix("message ", from);
    if (!line) return std::nullopt;
    auto f = Fields(*line);
    if (f.size() != 6) return std::nullopt;
    return ListedMessage{std::stoll(f[1]), f[2], f[3] == "1", f[4], f[5]};
  }

  static std::string Recall(ClientProcess& client, const std::string& peer, int64_t uid) {
    const size_t from = client.line_count();
    client.Send("recall " + peer + " " + std::to_string(uid));
    return client.WaitForPrefix("recall ", from).value_or("");
  }

  // "story-published <id> <publisher> <error>", split; empty on no answer.
  static std::vector<std::string> PostStory(ClientProcess& client, const std::string& text) {
    const size_t from = client.line_count();
    client.Send("story " + text);
    return Fields(client.WaitForPrefix("story-published ", from).value_or(""));
  }

  static std::string UploadLog(ClientProcess& client) {
    const size_t from = client.line_count();
    client.Send("upload-log");
    return client.WaitForPrefix("log-uploaded ", from).value_or("");
  }

  // Whom the server credits each kept log upload to.
  std::vector<std::string> LogUploaders() {
    std::vector<std::string> users;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(dir_.path() + "/server-logs")) {
      if (entry.path().filename() != "fields.json") continue;
      std::ifstream in(entry.path());
      users.push_back(nlohmann::json::parse(in, nullptr, false).value("userId", "?"));
    }
    return users;
  }

  std::string StoryOwner(const std::string& storyId) {
    const devserver::AppApiState state = server_->api().state();
    for (const auto& story : state.stories()) {
      if (story.story_id == storyId) return story.user_id;
    }
    return "";
  }

  qtest::TempDir dir_{"session_e2e"};
  std::string requestLogPath_;
  std::FILE* requestLog_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> console_;
  std::unique_ptr<devserver::DevServer> server_;
  std::string address_;
};

// The store's steps in |lines| from |from| on: each state line as "<logged in>
// <connection state>", the start, the batches and the sends' ends; repeats
// folded.
std::vector<std::string> StateSequence(const std::vector<std::string>& lines, size_t from = 0) {
  std::vector<std::string> states;
  for (size_t i = from; i < lines.size(); ++i) {
    auto f = Fields(lines[i]);
    std::string entry;
    if (f.size() == 4 && f[0] == "state") entry = f[1] + " " + f[2];
    if (f.size() >= 1 && (f[0] == "ready" || f[0] == "sent")) entry = lines[i];
    // A batch of several messages counts once.
    if (f.size() >= 1 && (f[0] == "batch" || f[0] == "incoming")) entry = f[0];
    if (!entry.empty() && (states.empty() || states.back() != entry)) states.push_back(entry);
  }
  return states;
}

// True when |want| appears in |have| in this order, other entries between.
bool InOrder(const std::vector<std::string>& have, const std::vector<std::string>& want) {
  size_t next = 0;
  for (const auto& entry : have) {
    if (next < want.size() && entry == want[next]) ++next;
  }
  return next == want.size();
}

std::string Joined(const std::vector<std::string>& entries) {
  std::string text;
  for (const auto& e : entries) text += "[" + e + "] ";
  return text;
}

TEST_F(SessionEndToEndThreads, LoginIsKeptAcrossARestartAndGoesWithTheLogout) {
  auto alice = Start("alice");
  const std::string userId = LogIn(*alice, "13700000001");
  ASSERT_FALSE(userId.empty());
  EXPECT_EQ(Keychain(*alice), "keychain present");
  EXPECT_EQ(Requests("auth/login"), 1u);
  const size_t codes = CodesPrinted();
  ASSERT_TRUE(alice->Quit());

  // The new process finds the session in the keychain and connects with it:
  // no code, no App API login.
  alice = Start("alice");
  ASSERT_TRUE(alice->WaitForPrefix("ready "));
  EXPECT_EQ(*alice->WaitForPrefix("ready "), "ready 1");
  ASSERT_TRUE(WaitConnected(*alice, 0));
  EXPECT_EQ(CodesPrinted(), codes);
  EXPECT_EQ(Requests("auth/login"), 1u);
  EXPECT_EQ(Requests("auth/send-code"), 1u);

  const size_t before = alice->line_count();
  alice->Send("logout");
  ASSERT_TRUE(alice->WaitFor([](const std::string& l) { return l == "state 0 未连接 0"; }, before));
  EXPECT_EQ(Keychain(*alice), "keychain absent");

  // Restored, connected, logged out: each step posted as the store took it.
  const auto states = StateSequence(alice->lines());
  EXPECT_TRUE(InOrder(states, {"ready 1", std::string("1 ") + kConnected, "0 未连接"}))
      << Joined(states);
  ASSERT_TRUE(alice->Quit());

  // Logged out stays logged out across a restart.
  alice = Start("alice");
  EXPECT_EQ(alice->WaitForPrefix("ready ").value_or(""), "ready 0");
  EXPECT_EQ(Requests("auth/login"), 1u);
  ASSERT_TRUE(alice->Quit());
}

// A person who logs out logs in again without restarting the app, as the
// same user or another, any number of times.
TEST_F(SessionEndToEndThreads, LogoutAndLoginAgainInOneProcess) {
  auto client = Start("alice");
  for (const char* mobile : {"13700000001", "13700000001", "13700000002", "13700000001"}) {
    SCOPED_TRACE(mobile);
    const std::string userId = LogIn(*client, mobile);
    ASSERT_FALSE(userId.empty()) << Joined(StateSequence(client->lines()));
    const size_t before = client->line_count();
    client->Send("logout");
    ASSERT_TRUE(
        client->WaitFor([](const std::string& l) { return l == "state 0 未连接 0"; }, before));
  }
  const auto states = StateSequence(client->lines());
  for (const std::string& state : states) {
    EXPECT_EQ(state.find("登录已失效"), std::string::npos) << Joined(states);
  }
  ASSERT_TRUE(client->Quit());
}

TEST_F(SessionEndToEndThreads, ATextReachesThePeerWithItsSenderAndOnlyItsSenderRecallsIt) {
  auto alice = Start("alice");
  auto bob = Start("bob");
  const std::string aliceId = LogIn(*alice, "13700000001");
  const std::string bobId = LogIn(*bob, "13700000002");
  ASSERT_FALSE(aliceId.empty());
  ASSERT_FALSE(bobId.empty());
  ASSERT_NE(aliceId, bobId);

  size_t aliceFrom = alice->line_count();
  const size_t bobFrom = bob->line_count();
  alice->Send("text " + bobId + " hello bob");
  EXPECT_EQ(alice->WaitForPrefix("sent ", aliceFrom).value_or(""), "sent 1 -");
  // The bridge hands bob's store the batch with alice as the sender.
  auto batch = bob->WaitForPrefix("batch ", bobFrom);
  ASSERT_TRUE(batch);
  auto b = Fields(*batch);
  ASSERT_EQ(b.size(), 4u) << *batch;
  EXPECT_EQ(b[2], aliceId);
  EXPECT_EQ(b[3], "hello_bob");
  const int64_t uid = std::stoll(b[1]);
  ASSERT_GT(uid, 0);

  auto received = Message(*bob, uid);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->sender, aliceId);
  EXPECT_FALSE(received->outgoing);
  EXPECT_EQ(received->text, "hello_bob");
  auto sent = Message(*alice, uid);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->sender, aliceId);
  EXPECT_TRUE(sent->outgoing);

  // Bob may not take back what alice said; she may, and bob's side hears of
  // it: the stored message gives way to the notice.
  EXPECT_EQ(Recall(*bob, aliceId, uid), "recall -403 1");
  const size_t bobBefore = bob->line_count();
  EXPECT_EQ(Recall(*alice, bobId, uid), "recall 0 0");
  ASSERT_TRUE(bob->WaitFor(
      [&](const std::string& l) { return l == "recall-notice " + std::to_string(uid); },
      bobBefore));
  auto after = Message(*bob, uid);
  ASSERT_TRUE(after);
  EXPECT_EQ(received->kind, "文本消息");
  EXPECT_NE(after->kind, received->kind);
  EXPECT_NE(after->text, "hello_bob");

  // Alice's store posted its steps in order: connected, then the send over;
  // bob's, connected, then the batch.
  const auto aliceStates = StateSequence(alice->lines());
  EXPECT_TRUE(InOrder(aliceStates, {"ready 0", std::string("1 ") + kConnected, "sent 1 -"}))
      << Joined(aliceStates);
  const auto bobStates = StateSequence(bob->lines());
  EXPECT_TRUE(InOrder(bobStates, {"ready 0", std::string("1 ") + kConnected, "batch"}))
      << Joined(bobStates);

  aliceFrom = alice->line_count();
  alice->Send("logout");
  ASSERT_TRUE(
      alice->WaitFor([](const std::string& l) { return l == "state 0 未连接 0"; }, aliceFrom));
  EXPECT_EQ(Keychain(*alice), "keychain absent");
  EXPECT_EQ(Keychain(*bob), "keychain present");
  EXPECT_TRUE(alice->Quit());
  EXPECT_TRUE(bob->Quit());
}

// Bob logs in after alice; alice's story and log are still hers, on the
// session cookie her process keeps, across a restart of it too.
TEST_F(SessionEndToEndThreads, TwoPeopleOnOneServerEachPostAndUploadAsThemselves) {
  auto alice = Start("alice");
  auto bob = Start("bob");
  const std::string aliceId = LogIn(*alice, "13700000001");
  const std::string bobId = LogIn(*bob, "13700000002");
  ASSERT_FALSE(aliceId.empty());
  ASSERT_FALSE(bobId.empty());
  ASSERT_NE(aliceId, bobId);

  auto story = PostStory(*alice, "来自 A 的动态 🌸");
  ASSERT_EQ(story.size(), 4u);
  EXPECT_EQ(story[2], aliceId);
  EXPECT_EQ(story[3], "-");
  EXPECT_EQ(StoryOwner(story[1]), aliceId);
  EXPECT_EQ(UploadLog(*alice).rfind("log-uploaded succeeded ", 0), 0u);
  EXPECT_EQ(LogUploaders(), std::vector<std::string>{aliceId});

  auto bobs = PostStory(*bob, "B's");
  ASSERT_EQ(bobs.size(), 4u);
  EXPECT_EQ(StoryOwner(bobs[1]), bobId);

  // Alice's app starts again with her saved login and its cookie.
  ASSERT_TRUE(alice->Quit());
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/alice/Library/Cookies/Cookies.json"));
  alice = Start("alice");
  ASSERT_TRUE(WaitConnected(*alice, 0));
  auto again = PostStory(*alice, "again");
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(StoryOwner(again[1]), aliceId);
  EXPECT_EQ(Requests("auth/login"), 2u);

  // Her logout takes the cookie with it.
  const size_t before = alice->line_count();
  alice->Send("logout");
  ASSERT_TRUE(alice->WaitFor([](const std::string& l) { return l == "state 0 未连接 0"; }, before));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/alice/Library/Cookies/Cookies.json"));
  EXPECT_TRUE(alice->Quit());
  EXPECT_TRUE(bob->Quit());
}

TEST_F(SessionEndToEndThreads, APictureIsUploadedAndReachesThePeerAsAnImage) {
  auto alice = Start("alice");
  auto bob = Start("bob");
  const std::string aliceId = LogIn(*alice, "13700000001");
  const std::string bobId = LogIn(*bob, "13700000002");
  ASSERT_FALSE(aliceId.empty());
  ASSERT_FALSE(bobId.empty());

  // One red pixel, as a PNG file the person picked.
  const auto png = platform::foundation::Base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJg"
      "gg==");
  ASSERT_TRUE(png);
  const std::string path = dir_.path() + "/pixel.png";
  std::ofstream(path, std::ios::binary) << *png;

  const size_t aliceFrom = alice->line_count();
  const size_t bobFrom = bob->line_count();
  alice->Send("image " + bobId + " " + path);
  EXPECT_EQ(alice->WaitForPrefix("image-sent ", aliceFrom).value_or(""), "image-sent 0 0");
  auto batch = bob->WaitForPrefix("batch ", bobFrom);
  ASSERT_TRUE(batch);
  auto b = Fields(*batch);
  ASSERT_EQ(b.size(), 4u) << *batch;
  EXPECT_EQ(b[2], aliceId);
  auto received = Message(*bob, std::stoll(b[1]));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->sender, aliceId);
  auto sent = Message(*alice, std::stoll(b[1]));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->outgoing);
  EXPECT_EQ(received->kind, "图片");
  EXPECT_EQ(sent->kind, "图片");
  EXPECT_TRUE(alice->Quit());
  EXPECT_TRUE(bob->Quit());
}

}  // namespace
