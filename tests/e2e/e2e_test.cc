// The whole client in its own process against the IM test server on
// loopback: login, messages both ways, restarts on the same folder.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/client_process.h"
#include "tests/support/im_server/im_message_service.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/im_server/im_sync_service.h"
#include "tests/support/im_server/im_test_server.h"
#include "tests/support/im_server/im_upload_service.h"
#include "tests/support/storage_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace qtest::e2e {
namespace {

using qtest::StorageTestServer;
using qtest::im::ImMessageService;
using qtest::im::ImRequest;
using qtest::im::ImServerState;
using qtest::im::ImSyncService;
using qtest::im::ImTestServer;
using qtest::im::ImUploadService;
using qtest::im::ImUploadToken;
using qtest::im::ImUser;
using qtest::im::PbMessage;

const std::string kBuiltinKey = "e2e-builtin-key6";
const ImUser kAlice{"alice", "alice-pw", "alice-session-016", "alice-db-key"};
const ImUser kBob{"bob", "bob-pw", "bob-session-key-16", "bob-db-key"};

// One stored message as the client's dump shows it.
struct Row {
  int64_t id = 0;
  int64_t uid = 0;
  int status = 0;
  int direction = 0;
  int type = 0;
  std::string from;
  std::string target;
  std::string media_url;
  std::string searchable;
};

bool operator==(const Row& a, const Row& b) {
  return a.id == b.id && a.uid == b.uid && a.status == b.status && a.direction == b.direction &&
         a.type == b.type && a.from == b.from && a.target == b.target &&
         a.media_url == b.media_url && a.searchable == b.searchable;
}

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{id " << r.id << " uid " << r.uid << " status " << r.status << " dir "
             << r.direction << " type " << r.type << " " << r.from << "->" << r.target << " url '"
             << r.media_url << "' '" << r.searchable << "'}";
}

// The searchable text of every message the server took from |user|, by uid.
std::map<int64_t, std::string> ServerSent(ImTestServer& server, const std::string& user) {
  std::map<int64_t, std::string> sent;
  server.Update([&](ImServerState& state) {
    for (const auto& kept : state.messages(user)) {
      auto message = PbMessage::Parse("Message", kept.bytes);
      if (!message || message->Str("sender_user_id") != user) continue;
      auto content = message->Sub("content");
      sent[kept.uid] = content ? content->Str("searchable_content") : "";
    }
  });
  return sent;
}

// The content of |user|'s copy of |uid| on the server; null when it holds none.
std::unique_ptr<PbMessage> ServerContent(ImTestServer& server, const std::string& user,
                                         int64_t uid) {
  std::unique_ptr<PbMessage> content;
  server.Update([&](ImServerState& state) {
    for (const auto& kept : state.messages(user)) {
      auto message = PbMessage::Parse("Message", kept.bytes);
      if (kept.uid == uid && message) content = message->Sub("content");
    }
  });
  return content;
}

// Writes a picture file of |size| bytes (no real picture: only its upload
// matters) and returns its bytes.
std::string WritePicture(const std::string& path, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  std::ofstream(path, std::ios::binary) << bytes;
  return bytes;
}

class EndToEndThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(storage_.ok());
    server_.AddUser(kAlice);
    server_.AddUser(kBob);
  }
  // The topic services go before the server: a request a client wrote just
  // before it ended must not reach a service that is already gone.
  void TearDown() override { server_.Stop(); }

  std::unique_ptr<ClientProcess> Start() {
    auto client = std::make_unique<ClientProcess>(home_.path(), kBuiltinKey);
    EXPECT_TRUE(client->running());
    return client;
  }

  // Logs |user| in through the route service and waits for the connection.
  void LogIn(ClientProcess& client, const std::string& user) {
    size_t from = client.line_count();
    ASSERT_TRUE(client.Send("login " + user + " " + server_.TokenFor(user) + " 127.0.0.1 " +
                            std::to_string(server_.short_port())));
    ASSERT_EQ("login ok", client.WaitForPrefix("login ", from).value_or("no answer"));
    ASSERT_TRUE(client.WaitForPrefix("status 2", from)) << Describe(client);
  }

  // Logs in and waits until the message pull that catches up at login is
  // over (status 1), so that any later pull follows a push.
  void LogInCaughtUp(ClientProcess& client, const std::string& user) {
    size_t from = client.line_count();
    LogIn(client, user);
    ASSERT_TRUE(client.WaitForPrefix("status 1", from)) << Describe(client);
  }

  // Runs |command| (tagged |tag|) and waits for its end: the uid of a sent
  // message, 0 for any other success, -1 for a failure.
  int64_t Finish(ClientProcess& client, const std::string& command, const std::string& tag) {
    size_t from = client.line_count();
    EXPECT_TRUE(client.Send(command));
    auto end = client.WaitFor(
        [&](const std::string& line) {
          std::vector<std::string> f = Fields(line);
          return f.size() >= 2 && f[1] == tag && f[0] != "prepared" && f[0] != "uploaded";
        },
        from);
    if (!end) {
      ADD_FAILURE() << "no result for " << tag << Describe(client);
      return -1;
    }
    std::vector<std::string> f = Fields(*end);
    if (f[0] == "failure") return -1;
    return f[0] == "success" ? std::stoll(f[2]) : 0;
  }

  // The long-link requests of |topic| that |user| made so far.
  size_t Published(const std::string& user, const std::string& topic) {
    size_t count = 0;
    for (const ImRequest& r : server_.requests()) {
      count += r.kind == ImRequest::kPublish && r.user == user && r.topic == topic;
    }
    return count;
  }

  std::vector<Row> Dump(ClientProcess& client) {
    size_t from = client.line_count();
    std::vector<Row> rows;
    if (!client.Send("dump") || !client.WaitForPrefix("end", from)) {
      ADD_FAILURE() << "no dump" << Describe(client);
      return rows;
    }
    std::vector<std::string> lines = client.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "end"; ++i) {
      std::vector<std::string> f = Fields(lines[i]);
      if (f[0] != "row" || f.size() < 9) continue;
      Row row;
      row.id = std::stoll(f[1]);
      row.uid = std::stoll(f[2]);
      row.status = std::stoi(f[3]);
      row.direction = std::stoi(f[4]);
      row.type = std::stoi(f[5]);
      row.from = f[6];
      row.target = f[7];
      row.media_url = f[8];
      // The searchable text is the rest of the line, blanks and all.
      size_t at = 0;
      for (int k = 0; k < 9 && at != std::string::npos; ++k) at = lines[i].find(' ', at + 1);
      row.searchable = at == std::string::npos ? "" : lines[i].substr(at + 1);
      rows.push_back(row);
    }
    return rows;
  }

  // The uid the server gave the one message of |user| with |text|; 0 when it
  // holds none, -1 when it holds several.
  int64_t ServerUidOf(const std::string& user, const std::string& text) {
    int64_t uid = 0;
    for (const auto& [kept, searchable] : ServerSent(server_, user)) {
      if (searchable == text) uid = uid == 0 ? kept : -1;
    }
    return uid;
  }

  // Until the row of |text| reads sent, dumping the store again each time the
  // client reports anything; false after the usual bound.
  bool WaitForSentRow(ClientProcess& client, const std::string& text) {
    for (int round = 0; round < 100; ++round) {
      for (const Row& row : Dump(client)) {
        if (row.searchable == text && row.status == 1) return true;
      }
      size_t from = client.line_count();
      client.WaitFor([](const std::string& line) { return line.rfind("status ", 0) == 0; }, from,
                     ClientProcess::kWaitMs / 100);
    }
    return false;
  }

  // The row of |text| is the server's copy: the uid it gave, read as sent,
  // alone, and never reported as a message received.
  void ExpectOneSentRow(ClientProcess& client, const std::string& text) {
    const int64_t uid = ServerUidOf("alice", text);
    ASSERT_GT(uid, 0) << Describe(client);
    std::vector<Row> rows;
    for (const Row& row : Dump(client)) {
      if (row.searchable == text) rows.push_back(row);
    }
    ASSERT_EQ(1u, rows.size()) << Describe(client);
    EXPECT_EQ(uid, rows[0].uid);
    EXPECT_EQ(1, rows[0].status);
    EXPECT_EQ(0, rows[0].direction);
    for (const std::string& line : client.lines()) {
      EXPECT_NE(0u, line.rfind("received " + std::to_string(uid) + " ", 0)) << line;
    }
  }

  std::string Describe(ClientProcess& client) {
    std::string out = "\nclient said:";
    for (const std::string& line : client.lines()) out += "\n  " + line;
    out += "\nserver saw:";
    for (const ImRequest& r : server_.requests()) {
      out += "\n  kind " + std::to_string(r.kind) + " topic " + r.topic + " user " + r.user +
             " answer " + std::to_string(r.answer);
    }
    return out;
  }

  qtest::TempDir home_{"e2e"};
  ImTestServer server_{kBuiltinKey};
  ImMessageService messages_{server_};
  ImSyncService sync_{server_};
  StorageTestServer storage_;
  ImUploadService uploads_{
      server_, ImUploadToken{"http://cdn.test", "storage-token", "127.0.0.1", storage_.port()}};
};

TEST_F(EndToEndThreads, LogsInThroughTheRouteAndComesBackOnTheCachedRoute) {
  std::vector<Row> before;
  {
    auto client = Start();
    LogIn(*client, "alice");
    EXPECT_EQ(1u, server_.Count(ImRequest::kRoute));
    before = Dump(*client);
    EXPECT_TRUE(client->Quit()) << Describe(*client);
  }
  auto client = Start();
  LogIn(*client, "alice");
  EXPECT_EQ(before, Dump(*client));
  // The route answer was stored: the second process connects on it at once.
  EXPECT_EQ(1u, server_.Count(ImRequest::kRoute)) << Describe(*client);
  EXPECT_GE(server_.Count(ImRequest::kConnect), 2u);
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

TEST_F(EndToEndThreads, MessagesBothWaysAreKeptWithTheServersUidsAcrossARestart) {
  // Bob, on a device of his own, writes to alice first.
  int64_t from_bob = 0;
  {
    qtest::TempDir bob_home("e2e_bob");
    ClientProcess bob(bob_home.path(), kBuiltinKey);
    LogIn(bob, "bob");
    from_bob = Finish(bob, "text b1 alice hello alice", "b1");
    ASSERT_GT(from_bob, 0) << Describe(bob);
    EXPECT_TRUE(bob.Quit());
  }

  std::vector<Row> before;
  int64_t kept = 0, recalled = 0;
  {
    auto client = Start();
    LogIn(*client, "alice");
    // Bob's message reaches alice's store, pulled or loaded, under the
    // server's uid.
    ASSERT_EQ(0, Finish(*client, "load l1 bob", "l1")) << Describe(*client);
    kept = Finish(*client, "text t1 bob a text that stays", "t1");
    recalled = Finish(*client, "text t2 bob a text taken back", "t2");
    ASSERT_GT(kept, 0) << Describe(*client);
    ASSERT_GT(recalled, 0) << Describe(*client);
    ASSERT_EQ(0, Finish(*client, "recall r1 " + std::to_string(recalled), "r1"))
        << Describe(*client);
    before = Dump(*client);
    EXPECT_TRUE(client->Quit()) << Describe(*client);
  }
  ASSERT_EQ(3u, before.size());
  EXPECT_EQ(from_bob, before[0].uid);
  EXPECT_EQ(1, before[0].direction);
  EXPECT_EQ("bob", before[0].from);
  EXPECT_EQ("bob", before[0].target);
  EXPECT_EQ("hello alice", before[0].searchable);
  EXPECT_EQ(kept, before[1].uid);
  EXPECT_EQ(1, before[1].status);
  EXPECT_EQ(0, before[1].direction);
  EXPECT_EQ(1, before[1].type);
  EXPECT_EQ("a text that stays", before[1].searchable);
  // The recalled one is a recall notice now, still under its uid.
  EXPECT_EQ(recalled, before[2].uid);
  EXPECT_EQ(80, before[2].type);
  std::map<int64_t, std::string> sent = ServerSent(server_, "alice");
  EXPECT_EQ("a text that stays", sent[kept]);
  EXPECT_EQ(2u, sent.size());

  // A new process on the same folder finds the same rows and sends nothing;
  // its catch-up pull of the messages the server holds for alice adds none.
  auto client = Start();
  LogInCaughtUp(*client, "alice");
  EXPECT_EQ(before, Dump(*client));
  EXPECT_EQ(sent, ServerSent(server_, "alice"));
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

// The picture goes to the storage server under the token the IM server gave
// for it, the message goes out with the picture's URL, and the row keeps the
// URL and the server's uid across a restart, which uploads nothing again.
TEST_F(EndToEndThreads, AnImageIsUploadedSentWithItsUrlAndKeptAcrossARestart) {
  const std::string path = home_.path() + "/picture.jpg";
  const std::string picture = WritePicture(path, 300 * 1024);
  std::vector<Row> before;
  int64_t uid = 0;
  std::string url;
  {
    auto client = Start();
    LogIn(*client, "alice");
    size_t from = client->line_count();
    uid = Finish(*client, "image i1 bob " + path, "i1");
    ASSERT_GT(uid, 0) << Describe(*client);

    std::vector<qtest::im::ImTokenRequest> asked = uploads_.requests();
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("GMUT", asked[0].topic);
    EXPECT_EQ("alice", asked[0].user);
    EXPECT_TRUE(asked[0].readable);
    EXPECT_EQ(1, asked[0].media_type);
    std::vector<StorageTestServer::Upload> stored = storage_.uploads();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("storage-token", stored[0].token);
    EXPECT_EQ(asked[0].media_path, stored[0].key);
    EXPECT_TRUE(stored[0].file == picture) << "file of " << stored[0].file.size() << " bytes";
    url = "http://cdn.test/" + stored[0].key;
    EXPECT_TRUE(client->WaitForPrefix("uploaded i1 " + url, from)) << Describe(*client);

    // Both copies the server keeps carry the URL.
    for (const char* keeper : {"alice", "bob"}) {
      SCOPED_TRACE(keeper);
      std::unique_ptr<PbMessage> content = ServerContent(server_, keeper, uid);
      ASSERT_TRUE(content);
      EXPECT_EQ(3, content->Int("content_type"));
      EXPECT_EQ(1, content->Int("media_type"));
      EXPECT_EQ(url, content->Str("remote_media_url"));
    }
    before = Dump(*client);
    EXPECT_TRUE(client->Quit()) << Describe(*client);
  }
  ASSERT_EQ(1u, before.size());
  EXPECT_EQ(uid, before[0].uid);
  EXPECT_EQ(1, before[0].status);
  EXPECT_EQ(0, before[0].direction);
  EXPECT_EQ(3, before[0].type);
  EXPECT_EQ("bob", before[0].target);
  EXPECT_EQ(url, before[0].media_url);

  // Its catch-up pull brings the server's copy back: kept once, as it was.
  const size_t pulls = Published("alice", "MP");
  auto client = Start();
  LogInCaughtUp(*client, "alice");
  // The pull follows the connection's report, not before it.
  EXPECT_TRUE(qtest::WaitUntil([&] { return Published("alice", "MP") > pulls; }));
  EXPECT_EQ(before, Dump(*client));
  EXPECT_EQ(1u, storage_.uploads().size());
  EXPECT_EQ(1u, ServerSent(server_, "alice").size());
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

// Bob writes to alice while she is online: the server's notice of her new
// message head makes her client pull, and what it pulled is stored under the
// server's uids and reported; bob's recall reaches her stored copy. A restart
// finds her rows as they were, and its catch-up pull stores nothing twice.
TEST_F(EndToEndThreads, MessagesPushedWhileOnlineArePulledAndKeptAcrossARestart) {
  qtest::TempDir bob_home("e2e_bob");
  const std::string path = bob_home.path() + "/from-bob.jpg";
  WritePicture(path, 64 * 1024);
  ClientProcess bob(bob_home.path(), kBuiltinKey);
  LogIn(bob, "bob");
  auto alice = Start();
  LogInCaughtUp(*alice, "alice");

  struct Case {
    std::string tag;
    std::string command;
    int type;
  };
  const Case cases[] = {
      {"p1", "text p1 alice hello while you are here", 1},
      {"p2", "image p2 alice " + path, 3},
      {"p3", "text p3 alice soon taken back", 1},
  };
  std::map<std::string, int64_t> uid_of;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    size_t from = alice->line_count();
    size_t pulls = Published("alice", "MP");
    int64_t uid = Finish(bob, c.command, c.tag);
    ASSERT_GT(uid, 0) << Describe(bob);
    uid_of[c.tag] = uid;
    auto received = alice->WaitForPrefix("received " + std::to_string(uid) + " ", from);
    ASSERT_TRUE(received) << Describe(*alice);
    std::vector<std::string> f = Fields(*received);
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ("bob", f[2]);
    EXPECT_EQ(std::to_string(c.type), f[3]);
    EXPECT_GT(Published("alice", "MP"), pulls) << "no pull after the push" << Describe(*alice);
  }
  size_t from = alice->line_count();
  const int64_t recalled = uid_of["p3"];
  ASSERT_EQ(0, Finish(bob, "recall r3 " + std::to_string(recalled), "r3")) << Describe(bob);
  EXPECT_TRUE(alice->WaitForPrefix("recall-notice " + std::to_string(recalled) + " bob", from))
      << Describe(*alice);
  std::vector<StorageTestServer::Upload> uploads = storage_.uploads();
  ASSERT_EQ(1u, uploads.size());
  const std::string url = "http://cdn.test/" + uploads[0].key;
  EXPECT_TRUE(bob.Quit()) << Describe(bob);

  std::vector<Row> before = Dump(*alice);
  EXPECT_TRUE(alice->Quit()) << Describe(*alice);
  ASSERT_EQ(3u, before.size()) << Describe(*alice);
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(before[i]));
    EXPECT_EQ(uid_of[cases[i].tag], before[i].uid);
    EXPECT_EQ(1, before[i].direction);
    EXPECT_EQ("bob", before[i].from);
    EXPECT_EQ("bob", before[i].target);
  }
  EXPECT_EQ(1, before[0].type);
  EXPECT_EQ("hello while you are here", before[0].searchable);
  EXPECT_EQ(3, before[1].type);
  EXPECT_EQ(url, before[1].media_url);
  EXPECT_EQ(80, before[2].type);

  alice = Start();
  LogInCaughtUp(*alice, "alice");
  EXPECT_EQ(before, Dump(*alice));
  EXPECT_TRUE(alice->Quit()) << Describe(*alice);
}

// Killed at a random moment of a burst of sends, several times over: after
// each restart every message is either sent under the uid the server gave it
// or failed (and so retryable), the server holds each text at most once, and
// every send the client reported done is still stored as sent.
TEST_F(EndToEndThreads, KilledWhileSendingLosesNothingAcknowledgedAndSendsNothingTwice) {
  constexpr int kRounds = 3;
  constexpr int kPerRound = 12;
  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::map<std::string, int64_t> reported;  // text -> uid its onSuccess carried
  std::set<std::string> written;
  for (int round = 0; round < kRounds; ++round) {
    auto client = Start();
    LogIn(*client, "alice");
    size_t from = client->line_count();
    std::map<std::string, std::string> text_of;
    for (int i = 0; i < kPerRound; ++i) {
      std::string tag = std::to_string(round) + "-" + std::to_string(i);
      std::string text = "round " + std::to_string(round) + " message " + std::to_string(i);
      text_of[tag] = text;
      written.insert(text);
      ASSERT_TRUE(client->Send("text " + tag + " bob " + text));
    }
    // Somewhere between the first store and the last acknowledgement.
    const int reports = std::uniform_int_distribution<int>(1, 2 * kPerRound - 1)(random);
    int seen = 0;
    client->WaitFor(
        [&](const std::string& line) {
          if (line.rfind("prepared ", 0) == 0 || line.rfind("success ", 0) == 0) ++seen;
          return seen >= reports;
        },
        from);
    client->Kill();
    for (const std::string& line : client->lines()) {
      std::vector<std::string> f = Fields(line);
      if (f[0] == "success") reported[text_of[f[1]]] = std::stoll(f[2]);
    }
  }

  auto client = Start();
  LogIn(*client, "alice");
  size_t from = client->line_count();
  ASSERT_TRUE(client->Send("check"));
  EXPECT_EQ("integrity ok", client->WaitForPrefix("integrity ", from).value_or("no answer"));
  std::vector<Row> rows = Dump(*client);
  std::map<int64_t, std::string> sent = ServerSent(server_, "alice");
  std::multiset<std::string> server_texts;
  for (const auto& [uid, text] : sent) server_texts.insert(text);

  std::set<int64_t> uids;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    EXPECT_EQ(1u, written.count(row.searchable));
    if (row.status == 1) {
      // Sent: under the uid the server gave this very text, once.
      EXPECT_TRUE(uids.insert(row.uid).second);
      EXPECT_EQ(row.searchable, sent[row.uid]);
    } else {
      // Everything else failed at the restart, ready to be sent again.
      EXPECT_EQ(2, row.status);
      EXPECT_EQ(0, row.uid);
    }
  }
  for (const auto& [text, uid] : reported) {
    bool found = false;
    for (const Row& row : rows)
      found |= row.uid == uid && row.status == 1 && row.searchable == text;
    EXPECT_TRUE(found) << "acknowledged and reported, then lost: " << text << " uid " << uid;
  }
  for (const std::string& text : written) EXPECT_LE(server_texts.count(text), 1u) << text;
  // Every text the server holds has its row: stored before it was sent.
  for (const auto& [uid, text] : sent) {
    bool found = false;
    for (const Row& row : rows) found |= row.searchable == text;
    EXPECT_TRUE(found) << "sent but not stored: " << text;
  }
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

// The server fails one answer in each way it can; the send it belonged to
// ends with exactly one result, a send after it goes through, and the store
// stays sound across a restart.
TEST_F(EndToEndThreads, ServerFaultsEndEachSendWithOneResultAndLeaveTheStoreSound) {
  using qtest::im::ImFault;
  using qtest::im::ImScript;
  struct Case {
    const char* name;
    ImFault fault;
    bool restart;     // every long link closed right after the send
    bool drops_link;  // the client comes back on a new long link
  };
  const Case cases[] = {
      {"close", ImFault::kClose, false, true},
      {"garbage", ImFault::kGarbage, false, false},
      {"silence", ImFault::kSilence, false, true},
      {"restart", ImFault::kNone, true, true},
  };
  auto client = Start();
  LogIn(*client, "alice");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tag = std::string("f-") + c.name;
    ImScript script;
    script.fault = c.fault;
    script.times = 1;
    // The send's publish, not a catch-up pull that may still be under way.
    if (c.fault != ImFault::kNone) server_.ScriptTopic("MS", script);
    size_t from = client->line_count();
    ASSERT_TRUE(client->Send("text " + tag + " bob faulty " + c.name));
    const size_t accepted = server_.long_connections();
    if (c.restart) {
      ASSERT_TRUE(client->WaitForPrefix("prepared " + tag, from));
      server_.CloseLongLinks();
    }
    EXPECT_TRUE(client->WaitFor(
        [&](const std::string& line) {
          std::vector<std::string> f = Fields(line);
          return f.size() >= 2 && f[1] == tag && (f[0] == "success" || f[0] == "failure");
        },
        from))
        << Describe(*client);
    // The next send gets through once the link is back (the close is
    // queued behind what the server had to write, so it may land after the
    // faulty send's answer).
    if (c.restart) {
      ASSERT_TRUE(server_.WaitForLongConnections(accepted + 1)) << Describe(*client);
    }
    // The new link's catch-up pull brings back what the server kept of the
    // faulty send; the next send waits for it, so that the rows compared
    // after the restart are the settled ones.
    if (c.drops_link) {
      bool connected = false;
      EXPECT_TRUE(client->WaitFor(
          [&](const std::string& line) {
            if (line == "status 2") connected = true;
            return connected && line == "status 1";
          },
          from))
          << Describe(*client);
    }
    std::string after = std::string("a-") + c.name;
    EXPECT_GT(Finish(*client, "text " + after + " bob after " + c.name, after), 0)
        << Describe(*client);
    int results = 0;
    for (const std::string& line : client->lines()) {
      std::vector<std::string> f = Fields(line);
      if (f.size() >= 2 && f[1] == tag && (f[0] == "success" || f[0] == "failure")) ++results;
    }
    EXPECT_EQ(1, results) << Describe(*client);
  }
  std::vector<Row> before = Dump(*client);
  EXPECT_TRUE(client->Quit()) << Describe(*client);

  client = Start();
  LogIn(*client, "alice");
  size_t from = client->line_count();
  ASSERT_TRUE(client->Send("check"));
  EXPECT_EQ("integrity ok", client->WaitForPrefix("integrity ", from).value_or("no answer"));
  std::vector<Row> after = Dump(*client);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Only a send still unfinished at the quit may have turned failed.
    if (before[i].status == 0) before[i].status = 2;
    EXPECT_EQ(before[i], after[i]);
  }
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

// A send whose answer never came (the link closed instead, or the server
// stayed silent) must not be published again on the next link: the server
// would keep the message twice. It ends with one result: a failure, or the
// success a catch-up pull that crossed the lost answer found on the server.
// Once the pulls are through, the server's copy has taken each row's place.
TEST_F(EndToEndThreads, AnUnansweredSendIsNotKeptTwice) {
  using qtest::im::ImFault;
  using qtest::im::ImScript;
  auto client = Start();
  LogIn(*client, "alice");
  for (ImFault fault : {ImFault::kClose, ImFault::kSilence}) {
    ImScript script;
    script.fault = fault;
    script.times = 1;
    // The send's publish, not the login's catch-up pull.
    server_.ScriptTopic("MS", script);
    std::string tag = "u" + std::to_string(static_cast<int>(fault));
    std::string text = "unanswered " + tag;
    int64_t result = Finish(*client, "text " + tag + " bob " + text, tag);
    std::multiset<std::string> held;
    for (const auto& [uid, kept] : ServerSent(server_, "alice")) held.insert(kept);
    EXPECT_EQ(1u, held.count(text)) << Describe(*client);
    if (result != -1) {
      EXPECT_EQ(ServerUidOf("alice", text), result) << Describe(*client);
    }
  }
  // A later send goes through on the link that is back, and by then no
  // second result has come for either unanswered send.
  ASSERT_LT(0, Finish(*client, "text after bob after", "after")) << Describe(*client);
  for (const char* tag : {"u1", "u2"}) {
    SCOPED_TRACE(tag);
    int results = 0;
    for (const std::string& line : client->lines()) {
      std::vector<std::string> f = Fields(line);
      if (f.size() >= 2 && f[1] == tag && (f[0] == "success" || f[0] == "failure")) ++results;
    }
    EXPECT_EQ(1, results) << Describe(*client);
  }
  for (const char* text : {"unanswered u1", "unanswered u2"}) {
    SCOPED_TRACE(text);
    // The pull of the link that the silence dropped may still be on its way.
    EXPECT_TRUE(WaitForSentRow(*client, text)) << Describe(*client);
    ExpectOneSentRow(*client, text);
  }
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

// The server kept the send whose answer was lost (the link closed instead):
// the catch-up pull on the new link brings its copy back, which takes the
// failed row's place, so the user sees the message once, as sent.
TEST_F(EndToEndThreads, ALostAnswerLeavesOneRowOfTheMessage) {
  using qtest::im::ImFault;
  using qtest::im::ImScript;
  auto client = Start();
  LogInCaughtUp(*client, "alice");
  ImScript script;
  script.fault = ImFault::kClose;
  script.times = 1;
  server_.ScriptTopic("MS", script);
  size_t from = client->line_count();
  EXPECT_EQ(-1, Finish(*client, "text lost bob lost answer", "lost")) << Describe(*client);
  // The new link's catch-up pull.
  bool connected = false;
  ASSERT_TRUE(client->WaitFor(
      [&](const std::string& line) {
        if (line == "status 2") connected = true;
        return connected && line == "status 1";
      },
      from))
      << Describe(*client);
  ASSERT_LT(0, Finish(*client, "text after bob after", "after")) << Describe(*client);
  ExpectOneSentRow(*client, "lost answer");
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

// Killed after the server took a message and before its answer was handled:
// the next start marks the row failed, and the catch-up pull's copy then
// takes its place instead of adding a second row.
TEST_F(EndToEndThreads, AKillAfterTheServerTookASendLeavesOneRowOfIt) {
  using qtest::im::ImFault;
  using qtest::im::ImScript;
  {
    auto client = Start();
    LogInCaughtUp(*client, "alice");
    ImScript script;
    script.fault = ImFault::kSilence;  // kept, never answered
    script.times = 1;
    server_.ScriptTopic("MS", script);
    const size_t sends = Published("alice", "MS");
    ASSERT_TRUE(client->Send("text killed bob killed before the answer"));
    ASSERT_TRUE(server_.WaitForPublishes("alice", "MS", sends + 1)) << Describe(*client);
    ASSERT_GT(ServerUidOf("alice", "killed before the answer"), 0) << Describe(*client);
    client->Kill();
  }
  auto client = Start();
  LogInCaughtUp(*client, "alice");
  ExpectOneSentRow(*client, "killed before the answer");
  EXPECT_TRUE(client->Quit()) << Describe(*client);
}

}  // namespace
}  // namespace qtest::e2e
