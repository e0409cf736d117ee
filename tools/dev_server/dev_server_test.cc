/*
 * Runs a DevServer inside the test process and checks it through loopback sockets, as its clients
 * would see it. The harness owns the server, the app's API client and the queue their completions
 * run on; login codes come from the console lines the server reports. Tests start a request, pump
 * that queue until the answer is in, then compare the answer with the server's own state. Others
 * restart the server on the same state file, log the real core in, or parse options with no server
 * at all.
 */
#include "tools/dev_server/dev_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIClient.h"
#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/im_server/im_test_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace devserver {
namespace {

namespace fs = std::filesystem;
using core::stn::testing::kBuiltinKey;

// The dev server on loopback and the app's own App API client against it,
// on an HTTP session of its own that keeps cookies as the app's does (in
// memory, and across a restart of the server), with the main queue run by
// the test.
class DevServerHarness {
 public:
  // The options must be complete before Start, which hands them to the server. The ports stay 0,
  // so the kernel picks free ones. The cookie storage is attached before the first client is built
  // on the session, and the log file is opened once and shared by each server this harness starts.
  explicit DevServerHarness(const std::string& state_file = "", bool seed = false) {
    options_.key = kBuiltinKey;
    options_.advertise = "127.0.0.1";
    options_.log_folder = dir_.path() + "/logs";
    options_.state_file = state_file;
    options_.seed = seed;
    request_log_ = std::tmpfile();
    session_.SetCookieStorage(&cookies_);
    Start();
  }
  // The server holds the log's FILE, so it has to be gone before the file is closed.
  ~DevServerHarness() {
    server_.reset();
    std::fclose(request_log_);
  }

  // Builds the server first, because the client's address needs the port that server got. It
  // doesn't check that the server came up; callers look at ok(). The lock lets the server report
  // lines from a thread other than the one reading console_.
  void Start() {
    server_ = std::make_unique<DevServer>(
        options_,
        [this](const std::string& line) {
          std::lock_guard<std::mutex> lock(mutex_);
          console_.push_back(line);
        },
        request_log_);
    client_ = std::make_unique<QuorvelAPIClient>(
        AppEnvironment{AppEnvironment::Flavor::development, address()}, session_);
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(server_->api_port()); }

  // Assigning a new server in Start would build it while the old one was still alive, with both on
  // the same state file. The reset ends the old one first. The new server may get another port,
  // which is why Start replaces the client as well, while cookies_ and session_ carry on.
  void Restart() {
    server_.reset();
    Start();
  }

  // Runs the main queue until the completion of |start| has been called.
  template <typename T>
  QuorvelAPIResult<T> Await(const std::function<void(QuorvelCompletion<T>)>& start) {
    // Filled by the completion, which writes to it by reference. It stays empty until then, and
    // that is how the wait below knows whether the answer has come.
    std::optional<QuorvelAPIResult<T>> result;
    start([&](QuorvelAPIResult<T> r) { result = std::move(r); });
    // The completion is delivered on the main queue, which no one else runs here, so each round of
    // the wait has to pump it. Sleeping alone would never see a result.
    EXPECT_TRUE(qtest::WaitUntil([&] {
      main_.RunUntilIdle();
      return result.has_value();
    }));
    // After a timeout the caller gets a failed result, not an empty optional, so its own ok()
    // check fails in the normal way.
    return result.value_or(QuorvelAPIResult<T>::failure(QuorvelClientError::invalidResponse()));
  }

  // The code the console showed last, as a person reads it off.
  std::string LastCode() {
    // Searches from the newest line back, so after several codes the latest one counts. rfind with
    // position 0 matches only at the start of the line, and the code is whatever follows the
    // line's last space. With no such line the result is empty.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = console_.rbegin(); it != console_.rend(); ++it) {
      if (it->rfind("code for ", 0) == 0) return it->substr(it->rfind(' ') + 1);
    }
    return "";
  }

  // The code has to be requested and awaited first, because the login reads it off the console.
  // The request goes out on session_, so the login's cookie lands in cookies_ and later calls
  // through client_ act as this user.
  QuorvelAPIResult<QuorvelLoginSession> LogIn(const std::string& mobile) {
    auto sent = Await<QuorvelNothing>([&](auto done) { client_->sendCode(mobile, done); });
    EXPECT_TRUE(sent.ok()) << (sent.ok() ? "" : sent.error->description());
    return Await<QuorvelLoginSession>([&](auto done) {
      client_->login({mobile, LastCode(), "client-1", 1}, done);
    });
  }

  // Reads through the same FILE the server writes to: the flush pushes out buffered lines, and the
  // rewind goes back to the first one. Reading to the end leaves the position there, so later
  // lines are added after the ones already read.
  std::string RequestLog() {
    std::fflush(request_log_);
    std::rewind(request_log_);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), request_log_)) > 0) text.append(buf, n);
    return text;
  }

  // Members are destroyed from the bottom up, and the order matters: the client and the server go
  // before the session, the session before the cookie storage it points to, and the main queue's
  // scope before the loop it refers to. The temporary folder outlives them all.
  qtest::TempDir dir_{"dev_server"};
  DevServerOptions options_;
  std::FILE* request_log_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> console_;
  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue scoped_main_{main_};
  platform::http::HTTPCookieStorage cookies_;
  platform::http::HttpSession session_;
  std::unique_ptr<DevServer> server_;
  std::unique_ptr<QuorvelAPIClient> client_;
};

// The harness constructor has already started the server by the time SetUp runs. The check sits
// here because ASSERT macros cannot be used in a constructor, and a fatal failure in SetUp keeps
// the test body from running.
class DevServerThreads : public ::testing::Test, public DevServerHarness {
 protected:
  void SetUp() override { ASSERT_TRUE(server_->ok()) << server_->error(); }
};

TEST_F(DevServerThreads, TheAppsClientLogsInWithTheShownCodeAndUsesEveryEndpoint) {
  auto session = LogIn("13800000001");
  ASSERT_TRUE(session.ok()) << session.error->description();
  EXPECT_FALSE(session.value->userId.empty());
  EXPECT_TRUE(session.value->newlyCreated);
  EXPECT_EQ("127.0.0.1", session.value->imRouteHost);
  EXPECT_EQ(server_->route_port(), session.value->imRoutePort);
  // The token is the one the IM server issues for the user.
  const std::string user = session.value->userId;
  EXPECT_FALSE(session.value->imToken.empty());
  EXPECT_FALSE(server_->im().TokenFor(user).empty());

  auto config = Await<QuorvelDiscoveryConfig>([&](auto d) { client_->fetchDiscoveryConfig(d); });
  ASSERT_TRUE(config.ok()) << config.error->description();
  EXPECT_EQ(1, config.value->configVersion);
  EXPECT_TRUE(config.value->storiesEnabled);

  // Has to come before the check below, which compares the app's 1.0.0 with the version published
  // here.
  server_->PublishVersion("9.0.0");
  auto version = Await<QuorvelVersionCheck>(
      [&](auto d) { client_->checkVersion("ios", "1.0.0", std::nullopt, "17.0", d); });
  ASSERT_TRUE(version.ok()) << version.error->description();
  EXPECT_TRUE(version.value->updateAvailable);
  EXPECT_EQ("9.0.0", version.value->latestVersion.value_or(""));

  QuorvelStoryPublishRequest request(QuorvelStoryContentType::image, "hi",
                                     "http://127.0.0.1/media/a.jpg", std::nullopt,
                                     QuorvelStoryVisibility::friends, 86400);
  auto story = Await<QuorvelStory>([&](auto d) { client_->publishStory(request, d); });
  ASSERT_TRUE(story.ok()) << story.error->description();
  EXPECT_EQ(user, story.value->userId);
  // The lifetime is asked for in seconds but story times are in milliseconds, so 86400 seconds
  // must show up as a difference of 86,400,000.
  EXPECT_EQ(story.value->createdAt + 86400 * 1000, story.value->expiresAt);
  ASSERT_TRUE(Await<QuorvelNothing>([&](auto d) {
                client_->markStoryViewed(story.value->storyId, d);
              }).ok());
  // Listed after the story was marked as viewed, so the one item must equal the published story in
  // all but that flag.
  auto page =
      Await<QuorvelStoryListResponse>([&](auto d) { client_->listStories(user, 0, 20, d); });
  ASSERT_TRUE(page.ok()) << page.error->description();
  ASSERT_EQ(1u, page.value->items.size());
  EXPECT_EQ(story.value->withViewed(true), page.value->items[0]);
  ASSERT_TRUE(
      Await<QuorvelNothing>([&](auto d) { client_->deleteStory(story.value->storyId, d); }).ok());
  // The story is already gone, so the second delete must fail with a code of its own and not pass
  // quietly.
  auto gone = Await<QuorvelNothing>([&](auto d) { client_->deleteStory(story.value->storyId, d); });
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(QuorvelClientError::business(kCodeNoSuchStory, "动态不存在"), *gone.error);

  // Nobody has an IM connection yet.
  auto status =
      Await<QuorvelUserOnlineStatus>([&](auto d) { client_->fetchOnlineStatus(user, d); });
  ASSERT_TRUE(status.ok()) << status.error->description();
  EXPECT_FALSE(status.value->online);
  // An unknown user still gets an entry, and the answers keep the order of the question: "nobody"
  // first, then the real user.
  auto statuses = Await<std::vector<QuorvelUserOnlineStatus>>([&](auto d) {
    client_->fetchOnlineStatuses({"nobody", user}, d);
  });
  ASSERT_TRUE(statuses.ok()) << statuses.error->description();
  ASSERT_EQ(2u, statuses.value->size());
  EXPECT_EQ("nobody", (*statuses.value)[0].userId);
  EXPECT_EQ(user, (*statuses.value)[1].userId);

  std::string log(300, '\x06');
  auto uploaded = Await<QuorvelLogUploadResponse>([&](auto d) {
    client_->uploadLogs({QuorvelLogUploadFile("Quorvel_20261216.qlog", std::nullopt,
                                              "application/octet-stream", log)},
                        1, "ios", "1.0.0", "iOS 17.0; iPhone", "用户主动选择 Qlog", d);
  });
  ASSERT_TRUE(uploaded.ok()) << uploaded.error->description();
  EXPECT_EQ(1u, uploaded.value->logIds.size());
  // The search goes through all subfolders, so the test doesn't depend on where under the log
  // folder the server puts an upload. Exactly one file of that name may turn up, with all 300
  // bytes.
  std::vector<fs::path> kept;
  for (const auto& entry : fs::recursive_directory_iterator(options_.log_folder)) {
    if (entry.path().filename() == "Quorvel_20261216.qlog") kept.push_back(entry.path());
  }
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ(log.size(), fs::file_size(kept[0]));

  // Every request is in the log, and no code or token is.
  std::string lines = RequestLog();
  EXPECT_NE(std::string::npos, lines.find("POST /app-api/quorvel/auth/login 200 code 0"));
  EXPECT_NE(std::string::npos, lines.find("POST /app-api/quorvel/logs/upload 200 code 0"));
  // This also fails if no code was ever shown: LastCode would then be empty, and find gives 0 for
  // an empty string, not npos.
  EXPECT_EQ(std::string::npos, lines.find(LastCode()));
  EXPECT_EQ(std::string::npos, lines.find(session.value->imToken));
}

TEST_F(DevServerThreads, AWrongCodeIsABusinessErrorTheUserCanRead) {
  // A code is requested first, so the login fails on a mismatch and not for want of any code.
  ASSERT_TRUE(Await<QuorvelNothing>([&](auto d) { client_->sendCode("13800000002", d); }).ok());
  auto login = Await<QuorvelLoginSession>([&](auto d) {
    client_->login({"13800000002", "not-it", "c", 1}, d);
  });
  ASSERT_FALSE(login.ok());
  EXPECT_EQ("验证码错误（1001）", login.error->description());
}

TEST_F(DevServerThreads, EachEventStreamGivesTheNextEventOfItsKind) {
  // The streams are refused without the login's cookie, so the login comes first.
  ASSERT_TRUE(LogIn("13800000003").ok());
  std::optional<QuorvelAPIResult<QuorvelVersionPushEvent>> version;
  std::optional<QuorvelAPIResult<QuorvelDiscoveryConfigPushEvent>> discovery;
  QuorvelEventStreamHandle version_stream =
      client_->versionEvents([&](auto r) { version = std::move(r); });
  QuorvelEventStreamHandle discovery_stream =
      client_->discoveryConfigEvents([&](auto r) { discovery = std::move(r); });
  // Opening a stream returns before the server has it. An event published too early could find no
  // listener and the wait below would run out, so both streams must be registered first.
  ASSERT_TRUE(server_->http().WaitForListeners(kVersionStream, 1));
  ASSERT_TRUE(server_->http().WaitForListeners(kDiscoveryStream, 1));
  server_->PublishVersion("2.1.0");
  server_->PublishDiscovery("https://discover.test/");
  ASSERT_TRUE(qtest::WaitUntil([&] {
    main_.RunUntilIdle();
    return version.has_value() && discovery.has_value();
  }));
  ASSERT_TRUE(version->ok()) << version->error->description();
  EXPECT_EQ("ios", version->value->platform);
  EXPECT_EQ("2.1.0", version->value->version);
  ASSERT_TRUE(discovery->ok()) << discovery->error->description();
  // The configuration starts at version 1, and publishing a discovery URL raises it to 2. The
  // fetch that follows shows that the new URL is in the stored configuration too, not just in the
  // event.
  EXPECT_EQ(2, discovery->value->configVersion.value_or(0));
  auto config = Await<QuorvelDiscoveryConfig>([&](auto d) { client_->fetchDiscoveryConfig(d); });
  ASSERT_TRUE(config.ok());
  ASSERT_TRUE(config.value->websiteURL);
}

TEST_F(DevServerThreads, ARequestWithoutTheLoginsCookieIsRefusedAsNotSignedIn) {
  const auto alice = LogIn("13800000004");
  ASSERT_TRUE(alice.ok());
  // The login leaves exactly one cookie, the one the requests below do without.
  ASSERT_EQ(1u, cookies_.cookies().size());
  EXPECT_TRUE(cookies_.cookies()[0].httpOnly);

  // Another app on a session that keeps no cookies: signed in, it is still
  // nobody to the server, and never alice.
  platform::http::HttpSession plain;
  // This client talks to the same server but on a session with no cookie storage, so whatever the
  // login answer sets is dropped.
  QuorvelAPIClient other(AppEnvironment{AppEnvironment::Flavor::development, address()}, plain);
  auto login = Await<QuorvelNothing>([&](auto d) { other.sendCode("13800000005", d); });
  ASSERT_TRUE(login.ok());
  // The login itself succeeds, since it rests on the mobile and the code. Only the requests after
  // it need the cookie.
  ASSERT_TRUE(Await<QuorvelLoginSession>([&](auto d) {
                other.login({"13800000005", LastCode(), "client-2", 1}, d);
              }).ok());
  QuorvelStoryPublishRequest request(QuorvelStoryContentType::text, "whose?", std::nullopt,
                                     std::nullopt, QuorvelStoryVisibility::friends, 3600);
  auto story = Await<QuorvelStory>([&](auto d) { other.publishStory(request, d); });
  ASSERT_FALSE(story.ok());
  EXPECT_EQ(QuorvelClientError::business(kCodeNotLoggedIn, "请先登录"), *story.error);
  EXPECT_EQ("请先登录（2001）", story.error->description());
  auto config = Await<QuorvelDiscoveryConfig>([&](auto d) { other.fetchDiscoveryConfig(d); });
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(QuorvelClientError::business(kCodeNotLoggedIn, "请先登录"), *config.error);
  std::optional<QuorvelAPIResult<QuorvelVersionPushEvent>> event;
  // A refused stream looks different to the client: ordinary calls fail with the server's own code
  // 2001, while this one reports the HTTP status 401.
  QuorvelEventStreamHandle stream = other.versionEvents([&](auto r) { event = std::move(r); });
  ASSERT_TRUE(qtest::WaitUntil([&] {
    main_.RunUntilIdle();
    return event.has_value();
  }));
  ASSERT_FALSE(event->ok());
  EXPECT_EQ(QuorvelClientError::serverStatus(401), *event->error);

  // Alice's own requests still act for her.
  auto mine = Await<QuorvelStory>([&](auto d) { client_->publishStory(request, d); });
  ASSERT_TRUE(mine.ok()) << mine.error->description();
  EXPECT_EQ(alice.value->userId, mine.value->userId);
}

// The bytes a loopback peer answers to |request|, until it closes.
std::string Exchange(uint16_t port, const std::string& request) {
  // Plain sockets let a test see the status line and headers as sent. The requests must ask for
  // "Connection: close", because the answer is read until the peer closes and a kept connection
  // would leave recv waiting.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // A failed connect or a short send leaves the answer empty, so the caller's comparison fails.
  // MSG_NOSIGNAL turns a write to a closed connection into an error where SIGPIPE would end the
  // whole test program.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof(buf), 0)) > 0;) answer.append(buf, n);
  }
  close(fd);
  return answer;
}

TEST_F(DevServerThreads, MediaUploadedToTheStorageAreServedBackUnderTheirKey) {
  // Each part starts with "--" and the boundary, here "b" as in the Content-Type header below, and
  // the last line adds a closing "--". The empty line inside a part separates its headers from its
  // value.
  const std::string form =
      "--b\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\ndev-storage\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nimg/a1.jpg\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a1.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\nJPEGBYTES\r\n--b--\r\n";
  // The upload goes to the storage port but is read back from the API port. The key img/a1.jpg
  // from the form becomes the path /media/img/a1.jpg.
  std::string stored = Exchange(
      server_->storage_port(),
      "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
          std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
  ASSERT_NE(std::string::npos, stored.find(" 200 ")) << stored;
  std::string media =
      Exchange(server_->api_port(), "GET /media/img/a1.jpg HTTP/1.1\r\nConnection: close\r\n\r\n");
  // A result of 0 from rfind at position 0 means the answer begins with this status line.
  EXPECT_EQ(0u, media.rfind("HTTP/1.1 200 ", 0)) << media;
  EXPECT_NE(std::string::npos, media.find("Content-Type: image/jpeg"));
  // The body starts 4 bytes after the beginning of the first empty line, past both line breaks. It
  // must be the file part alone, with none of the form around it.
  EXPECT_EQ("JPEGBYTES", media.substr(media.find("\r\n\r\n") + 4));
  std::string missing =
      Exchange(server_->api_port(), "GET /media/img/b.jpg HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(0u, missing.rfind("HTTP/1.1 404 ", 0)) << missing;
}

TEST_F(DevServerThreads, ServesADiscoveryPageWithALink) {
  // No cookie is sent here, so the page has to be served without a login. The second request
  // follows the link found in the first answer.
  std::string page =
      Exchange(server_->api_port(), "GET /discovery HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(0u, page.rfind("HTTP/1.1 200 ", 0)) << page;
  EXPECT_NE(std::string::npos, page.find("Content-Type: text/html; charset=utf-8"));
  EXPECT_NE(std::string::npos, page.find("<title>Quorvel 发现</title>"));
  EXPECT_NE(std::string::npos, page.find("href='/discovery/welcome'"));
  std::string article =
      Exchange(server_->api_port(), "GET /discovery/welcome HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(std::string::npos, article.find("<title>欢迎来到 Quorvel</title>"));
}

TEST(DevServerStateThreads, TheStateFileKeepsUsersMessagesAndStoriesAcrossARestart) {
  // Declared before the harness so that it is destroyed after it: the state file's folder must be
  // there as long as a server may use it.
  qtest::TempDir dir("dev_server_state");
  const std::string file = dir.path() + "/state.json";
  DevServerHarness harness(file);
  ASSERT_TRUE(harness.server_->ok()) << harness.server_->error();
  auto first = harness.LogIn("13900000001");
  ASSERT_TRUE(first.ok());
  const std::string user = first.value->userId;
  QuorvelStoryPublishRequest request(QuorvelStoryContentType::text, "kept", std::nullopt,
                                     std::nullopt, QuorvelStoryVisibility::friends, 3600);
  ASSERT_TRUE(
      harness.Await<QuorvelStory>([&](auto d) { harness.client_->publishStory(request, d); }).ok());
  int64_t uid = 0;
  // The uid comes from the server's own counter and is kept for after the restart, where both the
  // message and the counter are compared with it.
  harness.server_->im().Update([&](qtest::im::ImServerState& state) {
    uid = state.NextUid();
    state.AddMessage(user, uid, "message bytes");
  });
  ASSERT_TRUE(harness.server_->Save());
  // The mask 0777 drops the file type bits from st_mode and leaves the permissions. 0600 lets the
  // owner read and write and gives nobody else access.
  struct stat st {};
  ASSERT_EQ(0, stat(file.c_str(), &st));
  // It holds the users' IM secrets.
  EXPECT_EQ(0600u, st.st_mode & 0777);

  harness.Restart();
  ASSERT_TRUE(harness.server_->ok()) << harness.server_->error();
  // The user is known to the new IM server at once: a saved session connects.
  EXPECT_FALSE(harness.server_->im().TokenFor(user).empty());
  // The counter has to continue beyond the restored message. If it began anew, a later message
  // could get a uid already in use.
  harness.server_->im().Update([&](qtest::im::ImServerState& state) {
    ASSERT_EQ(1u, state.messages(user).size());
    EXPECT_EQ(uid, state.messages(user)[0].uid);
    EXPECT_EQ("message bytes", state.messages(user)[0].bytes);
    EXPECT_EQ(uid, state.heads(user).message);
    EXPECT_GT(state.NextUid(), uid);
  });
  // No new login has happened since the restart, so this call goes out with the cookie from before
  // it.
  auto page = harness.Await<QuorvelStoryListResponse>(
      [&](auto d) { harness.client_->listStories(std::nullopt, 0, 20, d); });
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(1u, page.value->items.size());
  EXPECT_EQ("kept", page.value->items[0].text.value_or(""));
  auto again = harness.LogIn("13900000001");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(user, again.value->userId);
  EXPECT_FALSE(again.value->newlyCreated);

  // A state file the server cannot read stops it rather than losing it.
  harness.server_.reset();
  // Written only once the old server is gone, so that it cannot replace the broken text with good
  // state.
  std::FILE* broken = std::fopen(file.c_str(), "w");
  std::fputs("{not json", broken);
  std::fclose(broken);
  // The server object exists even when it fails to start, which is why the failure is read from
  // ok().
  harness.Start();
  EXPECT_FALSE(harness.server_->ok());
}

TEST(DevServerSeedThreads, ASeededServerBringsEveryNewUserInOnceAndKeepsItAcrossARestart) {
  qtest::TempDir dir("dev_server_seed");
  const std::string file = dir.path() + "/state.json";
  DevServerHarness harness(file, true);
  ASSERT_TRUE(harness.server_->ok()) << harness.server_->error();
  // The seeded mobiles belong to users who exist already, so logging in with one creates nobody.
  auto seeded = harness.LogIn(kSeedMobiles[0]);
  ASSERT_TRUE(seeded.ok());
  EXPECT_FALSE(seeded.value->newlyCreated);
  const std::string lin = seeded.value->userId;
  auto fresh = harness.LogIn("13900000009");
  ASSERT_TRUE(fresh.ok());
  const std::string user = fresh.value->userId;

  // Boils the seeded state down to one line of text, so that the same comparison can be made on
  // first login, after the restart and after a second login. It takes the server from the harness
  // each time, because a restart replaces it.
  auto look = [&](DevServerHarness& h) {
    return h.server_->dev_im().Update([&](DevImState& s) {
      std::string seen = std::to_string(s.profiles.size()) + " users;";
      for (const auto& [other, relation] : s.RelationsOf(user)) {
        seen += relation.is_friend ? " friend " + s.profiles.at(other).display_name : "";
      }
      seen += "; group " + std::to_string(s.groups.at(kSeedGroup).MemberIds().size());
      seen += "; listeners " + std::to_string(s.channels.at(kSeedChannel).listeners.size());
      seen += "; room " + std::to_string(s.chatrooms.at(kSeedChatroom).messages.size());
      return seen;
    });
  };
  // The three friends named here and the new user make the 4 users, and all 4 are in the group.
  // The friends appear in the order RelationsOf gives them.
  const std::string expected =
      "4 users; friend 林晓 friend 周航 friend 陈雨; group 4; "
      "listeners 3; room 1";
  EXPECT_EQ(look(harness), expected);
  // Both lambdas return by value, so the messages are a copy that can still be compared after
  // their server has been destroyed.
  auto roomMessages = [](DevServerHarness& h) {
    return h.server_->dev_im().Update(
        [](DevImState& s) { return s.chatrooms.at(kSeedChatroom).messages; });
  };
  const auto messagesBefore = roomMessages(harness);
  size_t greetings = 0;
  harness.server_->im().Update(
      [&](qtest::im::ImServerState& s) { greetings = s.messages(user).size(); });
  // The greeting from lin and the group's welcome.
  EXPECT_EQ(2u, greetings);

  ASSERT_TRUE(harness.server_->Save());
  harness.Restart();
  ASSERT_TRUE(harness.server_->ok()) << harness.server_->error();
  EXPECT_EQ(look(harness), expected);
  // The room's messages come back byte for byte, their times with them.
  EXPECT_EQ(roomMessages(harness), messagesBefore);
  // A user who has joined once must not be brought in again: a second round would show up as more
  // members, listeners or room messages in the line compared next.
  auto again = harness.LogIn("13900000009");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(look(harness), expected);
  // The settings pull still serves the channel the user listens to.
  qtest::im::ImUser secrets;
  // The user's secrets are copied out inside Update, and the peer then connects with them as that
  // user.
  harness.server_->im().Update([&](qtest::im::ImServerState& s) { secrets = *s.FindUser(user); });
  qtest::im::ImTestPeer peer(harness.server_->im(), secrets, "peer");
  ASSERT_TRUE(peer.connected());
  qtest::im::PbMessage known("SyncVersion");
  // A known version of 0 says the peer has no settings yet, so the answer should hold whatever the
  // server has for this user.
  known.Set("known_version", int64_t{0});
  std::unique_ptr<qtest::im::PbMessage> settings =
      qtest::im::PbMessage::Parse("GetUserSettingResult", peer.Publish("UG", known.Bytes()).body);
  ASSERT_TRUE(settings);
  // One entry is expected, the listened channel. It is asked of the restarted server, so it must
  // have come from the state file.
  ASSERT_EQ(settings->Count("entries"), 1);
  EXPECT_EQ(settings->MessageAt("entries", 0)->Int("scope"), kScopeListenedChannel);
  EXPECT_EQ(settings->MessageAt("entries", 0)->Str("key"), kSeedChannel);
  EXPECT_EQ(lin, harness.LogIn(kSeedMobiles[0]).value->userId);
}

// A real core login with the token and route the App API answered.
class DevServerLoginThreads : public core::stn::testing::LoginTest, public DevServerHarness {
 protected:
  // Both bases have a part in this: the harness constructor has already started the server, and
  // LoginTest prepares the core. The protocol is started with the same built-in key the server was
  // given, and only then is the create signal sent.
  void SetUp() override {
    LoginTest::SetUp();
    ASSERT_TRUE(server_->ok()) << server_->error();
    core::proto::StartProtocol(kBuiltinKey);
    core::baseevent::GetSignalOnCreate()();
  }
  // The callback, route hooks, time sync and long-link address belong to the whole process, so
  // they are cleared here or the next test would inherit them. The IM server stops while the
  // LoginTest fixture is still set up; the harness destructor destroys the server itself later.
  void TearDown() override {
    core::baseevent::GetSignalOnDestroy()();
    core::stn::SetCallback(nullptr);
    core::baseevent::SetRouteHooks({});
    core::stn::MessageDB::Instance()->setReadTimeSync(nullptr);
    core::stn::SetLongLinkAddress("", {}, "");
    server_->im().Stop();
    LoginTest::TearDown();
  }
};

TEST_F(DevServerLoginThreads, TheAnsweredTokenAndRouteLogTheCoreInAndItShowsOnline) {
  auto session = LogIn("13700000001");
  ASSERT_TRUE(session.ok()) << session.error->description();
  const QuorvelLoginSession& s = *session.value;
  // The account and the token are in place before Connect, so the connection is made for the user
  // the App API named.
  ASSERT_TRUE(app_->SetAccount(s.userId));
  ASSERT_TRUE(core::stn::setAuthInfo(s.userId, s.imToken));
  core::stn::Connect(s.imRouteHost, static_cast<uint16_t>(s.imRoutePort));
  // Connect returns before the link is up, so the test polls until the core reports that it is
  // receiving.
  ASSERT_TRUE(qtest::WaitUntil([] {
    return core::stn::GetConnectionStatus() == core::stn::kConnectionStatusReceiving;
  })) << "status "
      << core::stn::GetConnectionStatus();
  // It came through the route service, not a cached route.
  EXPECT_EQ(1u, server_->im().Count(qtest::im::ImRequest::kRoute));

  auto status =
      Await<QuorvelUserOnlineStatus>([&](auto d) { client_->fetchOnlineStatus(s.userId, d); });
  ASSERT_TRUE(status.ok()) << status.error->description();
  // The same question gives "offline" for a user who has only logged in to the App API, so this
  // answer comes from the IM connection made above.
  EXPECT_TRUE(status.value->online);
  EXPECT_EQ(1, status.value->onlineStatus);
}

TEST(DevServerOptionsTest, ListensOnLoopbackUnlessToldAndTakesTheKeyFromASetting) {
  qtest::TempDir dir("dev_server_options");
  const std::string key_file = dir.path() + "/key";
  std::FILE* f = std::fopen(key_file.c_str(), "w");
  // The file holds 17 bytes, the key and a line break. Parsing has to drop the break to reach the
  // 16 the key needs.
  std::fputs("0123456789abcdef\n", f);
  std::fclose(f);

  std::string error;
  auto defaults = ParseDevServerOptions({}, "0123456789abcdef", error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_TRUE(defaults->loopback());
  EXPECT_EQ("127.0.0.1", defaults->advertise);
  EXPECT_EQ(0, defaults->api_port);
  EXPECT_EQ("quorvel-dev-logs", defaults->log_folder);

  // No environment key is passed here, so the key expected below can only have come from the file.
  auto full = ParseDevServerOptions(
      {"--listen",       "0.0.0.0",      "--advertise", "dev.lan",       "--api-port",
       "8080",           "--route-port", "8081",        "--long-port",   "8082",
       "--storage-port", "8083",         "--key-file",  key_file,        "--code",
       "123456",         "--state",      "s.json",      "--request-log", "-"},
      nullptr, error);
  ASSERT_TRUE(full) << error;
  EXPECT_FALSE(full->loopback());
  EXPECT_EQ("dev.lan", full->advertise);
  EXPECT_EQ(8080, full->api_port);
  EXPECT_EQ(8083, full->storage_port);
  EXPECT_EQ("0123456789abcdef", full->key);
  EXPECT_EQ("123456", full->fixed_code);
  EXPECT_EQ("s.json.logs", full->log_folder);

  const char* key = "0123456789abcdef";
  // Each case should fail for one reason only. Apart from the first two, which test the key
  // itself, they all come with a good key. 65536 is one above the highest port, "localhost" is a
  // name and not an address, and "--state" lacks its value.
  struct Case {
    std::vector<std::string> args;
    const char* env;
  } refused[] = {
      {{}, nullptr},
      {{}, "short"},
      {{"--listen", "0.0.0.0"}, key},
      {{"--listen", "localhost"}, key},
      {{"--api-port", "65536"}, key},
      {{"--api-port", "-1"}, key},
      {{"--code", "12ab"}, key},
      {{"--key-file", dir.path() + "/missing"}, key},
      {{"--what", "x"}, key},
      {{"--state"}, key},
  };
  for (const Case& c : refused) {
    // Cleared for each case, or a message left by the one before would satisfy the check that a
    // refusal gives a reason.
    error.clear();
    EXPECT_FALSE(ParseDevServerOptions(c.args, c.env, error))
        << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace devserver
