// The whole client in its own process against the IM test server on
// loopback: login, messages both ways, restarts on the same folder.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/client_process.h"
#include "tests/support/im_server/im_cipher.h"
#include "tests/support/im_server/im_test_server.h"
#include "tests/support/temp_dir.h"

namespace qtest::e2e {
namespace {

using qtest::im::ImRequest;
using qtest::im::ImTestServer;
using qtest::im::ImUser;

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
  std::string searchable;
};

bool operator==(const Row& a, const Row& b) {
  return a.id == b.id && a.uid == b.uid && a.status == b.status && a.direction == b.direction &&
         a.type == b.type && a.from == b.from && a.target == b.target &&
         a.searchable == b.searchable;
}

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{id " << r.id << " uid " << r.uid << " status " << r.status << " dir "
             << r.direction << " type " << r.type << " " << r.from << "->" << r.target << " '"
             << r.searchable << "'}";
}

class EndToEndThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    ASSERT_TRUE(server_.ok());
    server_.AddUser(kAlice);
    server_.AddUser(kBob);
  }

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
      if (f[0] != "row" || f.size() < 8) continue;
      Row row;
      row.id = std::stoll(f[1]);
      row.uid = std::stoll(f[2]);
      row.status = std::stoi(f[3]);
      row.direction = std::stoi(f[4]);
      row.type = std::stoi(f[5]);
      row.from = f[6];
      row.target = f[7];
      // The searchable text is the rest of the line, blanks and all.
      size_t at = 0;
      for (int k = 0; k < 8 && at != std::string::npos; ++k) at = lines[i].find(' ', at + 1);
      row.searchable = at == std::string::npos ? "" : lines[i].substr(at + 1);
      rows.push_back(row);
    }
    return rows;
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

}  // namespace
}  // namespace qtest::e2e
