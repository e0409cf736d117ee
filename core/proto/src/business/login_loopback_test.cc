// Login, connect and logout through the real transport against the IM test
// server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>

#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/identify_exchange.h"
#include "core/stn/stn_logic.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/wait_until.h"

namespace core::stn::testing {
namespace {

using qtest::kAlice;
using qtest::im::ImRequest;
using qtest::im::ImUser;

class LoginLoopbackThreads : public qtest::ImLoopbackFixture {
 protected:
  // Waiting for 2 waits for the caught-up 1 that follows it.
  bool WaitForStatus(int status) {
    if (status == kConnectionStatusConnected) return WaitForCaughtUp();
    return qtest::WaitUntil([&] { return GetConnectionStatus() == status; });
  }

  std::vector<ImRequest> Of(ImRequest::Kind kind) {
    std::vector<ImRequest> out;
    for (const ImRequest& r : server_.requests()) {
      if (r.kind == kind) out.push_back(r);
    }
    return out;
  }
};

TEST_F(LoginLoopbackThreads, CachedRouteConnectsAndTakesTheServerTime) {
  server_.SetClock([] { return int64_t{1700000000500}; });
  // A device clock that stands still: the exchange takes no time by it.
  IdentifyExchange::Instance().SetClock([] { return int64_t{1700000000000}; });

  LogInWithCachedRoute("alice");
  ASSERT_TRUE(WaitForStatus(kConnectionStatusConnected)) << Describe();
  EXPECT_EQ(500, GetServerDeltaTime());
  EXPECT_EQ(0u, server_.Count(ImRequest::kRoute));

  // A loaded machine may see a first attempt dropped; every one is alice's.
  std::vector<ImRequest> connects = Of(ImRequest::kConnect);
  ASSERT_FALSE(connects.empty());
  for (const ImRequest& connect : connects) {
    EXPECT_EQ("alice", connect.user);
    EXPECT_EQ("device-1", connect.client_id);
    EXPECT_EQ("alice-pw", connect.payload);
  }
  EXPECT_EQ(0, connects.back().answer);
  std::vector<int> seen = statuses_.statuses();
  // Connected, then at most the caught-up message pull's 1. The transport
  // reports the link's state when its queue gets to the change, so a link
  // that stood by then was never shown connecting: before the 2 there is
  // only connecting, or a dropped first attempt.
  if (!seen.empty() && seen.back() == kConnectionStatusReceiving) seen.pop_back();
  ASSERT_FALSE(seen.empty()) << Describe();
  EXPECT_EQ(kConnectionStatusConnected, seen.back());
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_TRUE(seen[i] == kConnectionStatusConnecting || seen[i] == kConnectionStatusUnconnected)
        << ::testing::PrintToString(statuses_.statuses()) << Describe();
  }
}

TEST_F(LoginLoopbackThreads, RouteIsAskedStoredAndRefreshedWhenOld) {
  // The clock is shared, not borrowed from this frame: the last route answer
  // may still read it on the transport's thread as the test ends.
  auto now = std::make_shared<std::atomic<int64_t>>(std::time(nullptr));
  SetRouteClock([now] { return now->load(); });
  ASSERT_TRUE(app_->SetAccount("alice"));
  ASSERT_TRUE(setAuthInfo("alice", server_.TokenFor("alice")));
  Connect("127.0.0.1", server_.short_port());
  ASSERT_TRUE(WaitForStatus(kConnectionStatusConnected)) << Describe();
  std::vector<ImRequest> routes = Of(ImRequest::kRoute);
  ASSERT_EQ(1u, routes.size());
  EXPECT_EQ("alice", routes[0].user);
  EXPECT_EQ("device-1", routes[0].client_id);
  EXPECT_EQ("alice-pw", routes[0].token);
  UserServerAddress cached = DB2::Instance()->GetUserServerAddress("alice");
  EXPECT_EQ("127.0.0.1", cached.host);
  EXPECT_EQ(server_.long_port(), cached.longPort);
  EXPECT_EQ(server_.short_port(), cached.shortPort);

  // Young enough: the next connect uses it without asking.
  Connect("127.0.0.1", server_.short_port());
  EXPECT_EQ(1u, server_.Count(ImRequest::kRoute));
  // Older than an hour: used, and asked for again.
  *now = cached.updateDt + kRouteRefreshAgeSeconds + 1;
  Connect("127.0.0.1", server_.short_port());
  EXPECT_TRUE(server_.WaitForCount(ImRequest::kRoute, 2)) << Describe();
  SetRouteClock({});
}

TEST_F(LoginLoopbackThreads, RouteRefusalOfTheTokenIsShown) {
  ImUser changed = kAlice;
  changed.password = "changed-pw";
  std::string stale_token = server_.TokenFor("alice");
  server_.AddUser(changed);
  ASSERT_TRUE(app_->SetAccount("alice"));
  ASSERT_TRUE(setAuthInfo("alice", stale_token));
  Connect("127.0.0.1", server_.short_port());
  // The transport may report its own state after it; the refusal is what
  // the route answer said.
  ASSERT_TRUE(qtest::WaitUntil([&] {
    std::vector<int> seen = statuses_.statuses();
    return std::find(seen.begin(), seen.end(), kConnectionStatusTokenIncorrect) != seen.end();
  })) << Describe();
  EXPECT_EQ(0u, server_.long_connections());
  EXPECT_EQ("", BusinessState::Instance().imServerHost());
}

TEST_F(LoginLoopbackThreads, RefusedCredentialsAreShownWithoutReconnecting) {
  // The server holds another password for alice than her token carries.
  ImUser changed = kAlice;
  changed.password = "changed-pw";
  std::string stale_token = server_.TokenFor("alice");
  server_.AddUser(changed);
  ASSERT_TRUE(app_->SetAccount("alice"));
  ASSERT_TRUE(setAuthInfo("alice", stale_token));
  UserServerAddress route;
  route.host = "127.0.0.1";
  route.longPort = server_.long_port();
  route.shortPort = server_.short_port();
  ASSERT_TRUE(DB2::Instance()->UpdateUserServerAddress("alice", route));
  Connect("127.0.0.1", server_.short_port());

  ASSERT_TRUE(WaitForStatus(kConnectionStatusRejected)) << Describe();
  EXPECT_FALSE(StnCallBack::Instance()->IsAuthed());
  size_t connections = server_.long_connections();
  size_t connects = server_.Count(ImRequest::kConnect);
  // Whatever the refusal asked of the transport has run once a call through
  // the transport's queue has come back: nothing tried again.
  EXPECT_FALSE(core::stn::HasTask(0));
  EXPECT_EQ(0u, server_.Count(ImRequest::kRoute));
  EXPECT_EQ(connections, server_.long_connections());
  EXPECT_EQ(connects, server_.Count(ImRequest::kConnect));
  EXPECT_EQ(kConnectionStatusRejected, GetConnectionStatus());
}

TEST_F(LoginLoopbackThreads, LogoutThenAnotherUserOnTheSameDevice) {
  LogInWithCachedRoute("alice");
  // Caught up: the message pull the CONNACK started has ended before the
  // logout.
  ASSERT_TRUE(WaitForStatus(kConnectionStatusReceiving));
  Disconnect(0);
  EXPECT_FALSE(DB2::Instance()->IsOpened());
  // Under load alice's link may have come back during her session; what counts is that it
  // never comes back once she has left.
  const size_t connects_before_bob = Of(ImRequest::kConnect).size();

  LogInWithCachedRoute("bob");
  auto accepted_bob = [&]() -> std::optional<ImRequest> {
    for (const ImRequest& r : Of(ImRequest::kConnect)) {
      if (r.user == "bob" && r.answer == 0) return r;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(qtest::WaitUntil([&] { return accepted_bob().has_value(); })) << Describe();
  ASSERT_TRUE(WaitForStatus(kConnectionStatusConnected)) << Describe();
  // Bob never speaks on the connection alice opened, and the link never came
  // back for alice after she left.
  std::vector<ImRequest> connects = Of(ImRequest::kConnect);
  EXPECT_NE(connects.front().connection, accepted_bob()->connection);
  ASSERT_GT(connects.size(), connects_before_bob);
  for (size_t i = connects_before_bob; i < connects.size(); ++i) {
    EXPECT_EQ("bob", connects[i].user) << Describe();
  }
  EXPECT_EQ("bob", BusinessState::Instance().currentUserId());
  // Bob's database is his own.
  EXPECT_EQ(dir_->path() + "/bob/device-1/data", DB2::DatabasePath());
}

}  // namespace
}  // namespace core::stn::testing
