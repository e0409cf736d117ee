/*
 * Runs route requests, their answers and Connect against a FakeTransport, with alice logged in by
 * SetUp and the route clock reading a value the test chooses. A typical test starts a request,
 * finds the recorded task by its index, feeds it an answer and checks what reached the transport,
 * BusinessState, the database and the connection status. Requests run one at a time, so one has to
 * be answered before another can start. A cached route is aged by moving the clock, not by
 * rewriting the row.
 */
#include "core/proto/src/business/route.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/baseevent/baseevent.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/business_route_callback.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/identify_exchange.h"
#include "core/proto/src/protocol_startup.h"
#include "tests/support/fake_transport.h"

namespace core::stn::testing {
namespace {

using qtest::FakeTransport;

constexpr int64_t kNow = 1800000000;
constexpr uint16_t kRoutePort = 8080;

// The ports are int32_t so that a test can pass values that no TCP port can have, such as 65536 or
// -1883.
std::string RouteAnswer(const std::string& host, int32_t long_port, int32_t short_port) {
  RouteResponse answer;
  answer.server_host = host;
  answer.long_port = long_port;
  answer.short_port = short_port;
  return FakeTransport::SuccessAnswer(answer.serializeToPBData());
}

class RouteTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    core::proto::StartProtocol(kBuiltinKey);
    // The lambda reads now_ at every call, so StoreCachedRoute can still move the time after
    // SetUp.
    SetRouteClock([this] { return now_; });
    // The login stores the long link password, without which RequestRoute returns early.
    ASSERT_TRUE(setAuthInfo("alice", TokenOf("alice-pw|alice-session-016|alice-db")));
  }
  void TearDown() override {
    // The clock holds a pointer to this fixture, so it has to be replaced before the fixture is
    // destroyed.
    SetRouteClock({});
    LoginTest::TearDown();
  }

  // The store stamps the route with its own clock; the route clock is set
  // to read the route as |age_seconds| old.
  void StoreCachedRoute(int64_t age_seconds) {
    UserServerAddress route;
    route.host = "im.example";
    route.longPort = 1883;
    route.shortPort = 8081;
    ASSERT_TRUE(DB2::Instance()->UpdateUserServerAddress("alice", route));
    // With an age of 3600 the clock reads updateDt + 3600, so the difference the route code
    // computes is exactly 3600 whatever the wall clock shows.
    now_ = DB2::Instance()->GetUserServerAddress("alice").updateDt + age_seconds;
  }

  size_t RouteRequests() const {
    size_t count = 0;
    for (size_t i = 0; i < transport_.started_count(); ++i) {
      // The comparison adds 1 for a route task and 0 for another, so the pulls that a route answer
      // starts are not counted.
      count += transport_.task(i).cgi == "/route";
    }
    return count;
  }

  int64_t now_ = kNow;
  FakeTransport transport_{*StnCallBack::Instance()};
};

TEST_F(RouteTest, RequestGoesToTheRouteServerOnTheShortLink) {
  app_->SetDeviceInfo([] {
    core::app::DeviceInfo info = qtest::FakeDeviceInfo("device-1");
    info.pushtype = 16;
    return info;
  }());
  // Drops the device info cached earlier, so that the request reads the push type set above. 16 is
  // the lowest value that is replaced by 0.
  core::app::internal::ResetDeviceCacheForTesting();
  BusinessState::Instance().setRouteServer("route.example", kRoutePort);
  RequestRoute(false);
  ASSERT_EQ(1u, transport_.started_count());
  core::stn::Task task = transport_.task(0);
  EXPECT_EQ("/route", task.cgi);
  EXPECT_EQ(kChannelShort, task.channel_select);
  EXPECT_TRUE(task.route_request);
  EXPECT_FALSE(task.need_authed);
  EXPECT_EQ(std::vector<std::string>{"route.example"}, task.shortlink_host_list);
  ASSERT_FALSE(transport_.short_link_addresses().empty());
  // Connect is not called in this test, so the port has to reach the short link without its
  // SetShortLinkAddress call.
  EXPECT_EQ(kRoutePort, transport_.short_link_addresses().back().port);

  // Req2Buf yields what would go over the wire: the topic as the body and the serialized
  // RouteRequest in the extend part.
  FakeTransport::Request sent = transport_.Req2Buf(0);
  EXPECT_EQ("ROUTE", sent.body);
  RouteRequest request;
  ASSERT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
  EXPECT_EQ("com.quorvel.test", request.application_name);
  EXPECT_EQ(0, request.push_provider_type);  // 16 and above are not sent
  EXPECT_EQ("test-device", request.device_name);
  EXPECT_EQ("1.0", request.device_version);
}

TEST_F(RouteTest, RequestIsSkippedWhileOutstandingLoggedOutOrFreshlyCached) {
  // No route server yet.
  RequestRoute(true);
  // Force skips only the age check of the cached route; an empty route server host still stops the
  // request.
  EXPECT_EQ(0u, RouteRequests());
  BusinessState::Instance().setRouteServer("route.example", kRoutePort);

  // This age and the next lie one second apart on the two sides of kRouteExpiryAgeSeconds, which
  // is compared with a strict less-than. Neither call is forced, since force would skip that
  // comparison.
  StoreCachedRoute(43200);
  RequestRoute(false);
  EXPECT_EQ(0u, RouteRequests());
  StoreCachedRoute(43201);
  RequestRoute(false);
  EXPECT_EQ(1u, RouteRequests());
  // One at a time, even forced.
  RequestRoute(true);
  EXPECT_EQ(1u, RouteRequests());
  // Its end allows the next.
  transport_.Answer(0, FakeTransport::FailureAnswer(9));
  RequestRoute(true);
  EXPECT_EQ(2u, RouteRequests());

  Disconnect(0);
  // Setting the route server again leaves the missing login as what stops the forced request,
  // rather than an empty host.
  BusinessState::Instance().setRouteServer("route.example", kRoutePort);
  RequestRoute(true);
  EXPECT_EQ(2u, RouteRequests());
}

TEST_F(RouteTest, AnswerIsAppliedAndCached) {
  BusinessState::Instance().setRouteServer("route.example", kRoutePort);
  RequestRoute(true);
  ASSERT_EQ(1u, transport_.started_count());
  transport_.Answer(0, RouteAnswer("im.example", 1883, 8081));

  EXPECT_TRUE(StnCallBack::Instance()->IsAuthed());
  EXPECT_EQ("im.example", BusinessState::Instance().imServerHost());
  ASSERT_FALSE(transport_.long_link_addresses().empty());
  EXPECT_EQ("im.example", transport_.long_link_addresses().back().host);
  EXPECT_EQ(std::vector<uint16_t>{1883}, transport_.long_link_addresses().back().ports);
  ASSERT_FALSE(transport_.short_link_addresses().empty());
  EXPECT_EQ(8081, transport_.short_link_addresses().back().port);
  // Applying an answer wakes the long link once.
  EXPECT_EQ(1, transport_.make_sure_long_link_connected_count());
  UserServerAddress cached = DB2::Instance()->GetUserServerAddress("alice");
  EXPECT_EQ("im.example", cached.host);
  EXPECT_EQ(1883, cached.longPort);
  EXPECT_EQ(8081, cached.shortPort);
  EXPECT_EQ("", cached.thumbPara);
  EXPECT_GT(cached.updateDt, 0);
  // The copy in BusinessState is stamped by the route clock and can be compared exactly. The
  // stored row carries the store's own time, so above it is only checked to be set.
  EXPECT_EQ(kNow, BusinessState::Instance().cachedRoute().updateDt);
  // The end of the request clears the flag that markRouteRequested set; if it stayed set, no later
  // request could start.
  EXPECT_FALSE(BusinessState::Instance().routeRequested());
}

// Each case brings the same request to a different bad end, which has to leave its own status and
// no trace of a route in the state, on the long link or in the database. The port cases matter
// because of the narrowing to uint16_t: 65536 would become 0, and 70000 would become 4464, a port
// that looks valid.
TEST_F(RouteTest, UnusableAnswersAndFailuresSetTheirStatus) {
  struct Case {
    const char* name;
    std::string answer;
    int status;
  } cases[] = {
      {"empty answer", FakeTransport::SuccessAnswer(""), kConnectionStatusUnconnected},
      {"not a route", FakeTransport::SuccessAnswer("\xff\xff"), kConnectionStatusUnconnected},
      {"long port 0", RouteAnswer("im.example", 0, 8081), kConnectionStatusUnconnected},
      {"long port 65536", RouteAnswer("im.example", 65536, 8081), kConnectionStatusUnconnected},
      {"short port 70000", RouteAnswer("im.example", 1883, 70000), kConnectionStatusUnconnected},
      {"negative port", RouteAnswer("im.example", -1883, 8081), kConnectionStatusUnconnected},
      {"no host", RouteAnswer("", 1883, 8081), kConnectionStatusUnconnected},
      {"key mismatch", FakeTransport::FailureAnswer(1), kConnectionStatusSecretKeyMismatch},
      {"token invalid", FakeTransport::FailureAnswer(6), kConnectionStatusTokenIncorrect},
      {"rejected", FakeTransport::FailureAnswer(245), kConnectionStatusRejected},
      {"other code", FakeTransport::FailureAnswer(17), kConnectionStatusUnconnected},
  };
  BusinessState::Instance().setRouteServer("route.example", kRoutePort);
  for (const Case& c : cases) {
    // Answers are given by task index, so the index of the coming task is taken before the request
    // starts.
    size_t index = transport_.started_count();
    RequestRoute(true);
    // Exactly one new task also shows that the failure in the case before cleared the outstanding
    // flag.
    ASSERT_EQ(index + 1, transport_.started_count()) << c.name;
    transport_.Answer(index, c.answer);
    ASSERT_FALSE(statuses_.statuses().empty());
    EXPECT_EQ(c.status, statuses_.statuses().back()) << c.name;
    EXPECT_EQ("", BusinessState::Instance().imServerHost()) << c.name;
    // The loop does not clear the recorded addresses, so an empty list means that no case so far
    // has touched the long link.
    EXPECT_TRUE(transport_.long_link_addresses().empty()) << c.name;
    EXPECT_EQ("", DB2::Instance()->GetUserServerAddress("alice").host) << c.name;
  }
  // Transport failures below 1 count as a plain disconnect.
  for (int code : {0, -1, -100001}) {
    // The mapping is called directly here, with no request or status report involved.
    EXPECT_EQ(kConnectionStatusUnconnected, BusinessRouteCallback::StatusForFailure(code));
  }
}

// What the transport reports of an idle long link after any short-link
// exchange, a route request's included.
void ShortLinkExchangeReport() { StnCallBack::Instance()->ReportConnectStatus(4, 3); }

// A CONNACK is a flags byte followed by the return code. The braces build the string from a list
// of characters, so a zero byte is kept as content: ConnAck(0) is two zero bytes long, not an
// empty string.
std::string ConnAck(uint8_t code) { return std::string{0x00, static_cast<char>(code)}; }

// Plays one handshake without a network: GetIdentifyRequest fills |hash| along with the CONNECT,
// and the same buffer has to go back in with the answer. Returns whether the exchange accepted the
// CONNACK.
bool Identify(const std::string& connack) {
  AutoBuffer identify, hash, answer;
  int32_t cmdid = 0;
  IdentifyExchange::Instance().GetIdentifyRequest(identify, hash, cmdid);
  answer.Write(connack.data(), connack.size());
  return IdentifyExchange::Instance().OnIdentifyResponse(answer, hash);
}

// Each case first shows that a failure status outlasts the report of an idle long link, then ends
// it in its own way. The case with a null attempt is ended by a second route answer, which needs
// the transport and a task index and so is played in the loop itself.
TEST_F(RouteTest, RouteFailureStatusStaysUntilAConnectionAttemptStarts) {
  struct Case {
    const char* name;
    std::string answer;
    int status;
    std::function<void()> attempt;  // what ends the kept status
  } cases[] = {
      {"key mismatch, then a CONNECT goes out", FakeTransport::FailureAnswer(1),
       kConnectionStatusSecretKeyMismatch,
       [] {
         AutoBuffer identify, hash;
         int32_t cmdid = 0;
         IdentifyExchange::Instance().GetIdentifyRequest(identify, hash, cmdid);
         ShortLinkExchangeReport();
       }},
      {"unusable answer, then a new login", FakeTransport::SuccessAnswer(""),
       kConnectionStatusUnconnected,
       [] {
         ASSERT_TRUE(setAuthInfo("alice", TokenOf("alice-pw|alice-session-016|alice-db")));
         ShortLinkExchangeReport();
       }},
      {"rejected, then the long link fails", FakeTransport::FailureAnswer(245),
       kConnectionStatusRejected, [] { StnCallBack::Instance()->ReportConnectStatus(2, 2); }},
      {"token invalid, then a route answer wakes the link", FakeTransport::FailureAnswer(6),
       kConnectionStatusTokenIncorrect, nullptr},
  };
  BusinessState::Instance().setRouteServer("route.example", kRoutePort);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t index = transport_.started_count();
    RequestRoute(true);
    ASSERT_EQ(index + 1, transport_.started_count());
    transport_.Answer(index, c.answer);
    // Without the kept status this report would show as connecting, as it does at the end of the
    // case.
    ShortLinkExchangeReport();
    ASSERT_FALSE(statuses_.statuses().empty());
    EXPECT_EQ(c.status, statuses_.statuses().back());
    // The status last reported and the one read on demand have to agree.
    EXPECT_EQ(c.status, GetConnectionStatus());

    if (c.attempt) {
      c.attempt();
    } else {
      index = transport_.started_count();
      RequestRoute(true);
      transport_.Answer(index, RouteAnswer("im.example", 1883, 8081));
      ShortLinkExchangeReport();
    }
    EXPECT_NE(c.status, GetConnectionStatus());
    // The report that was held back above now gets through, so the failure status is really
    // released and not just covered by another status for a moment.
    ShortLinkExchangeReport();
    EXPECT_EQ(kConnectionStatusConnecting, GetConnectionStatus());
    // Removes the host that a route answer applied, so that a following case would start without
    // one.
    BusinessState::Instance().setImServerHost("");
  }
}

// A server that keeps refusing CONNACK (or keeps redirecting): every refusal
// asks for a route, and waking the link on each route answer meets the next
// refusal at once, hundreds of times a minute. The transport's connect
// monitor brings the link back instead, at the pace of failed attempts.
TEST_F(RouteTest, RouteAnswersAfterRefusedConnAcksLeaveTheReconnectToTheTransport) {
  BusinessState::Instance().setRouteServer("route.example", kRoutePort);
  // Only differences from this count are checked, so wakes from before this point do not matter.
  const int wakes = transport_.make_sure_long_link_connected_count();
  for (uint8_t code : {5, 6, 17}) {
    for (int refusal = 0; refusal < 10; ++refusal) {
      SCOPED_TRACE("code " + std::to_string(code) + ", refusal " + std::to_string(refusal));
      // Taken before the handshake because the refusal itself starts the route request; the test
      // does not call RequestRoute in this loop.
      size_t index = transport_.started_count();
      EXPECT_FALSE(Identify(ConnAck(code)));
      ASSERT_EQ(index + 1, transport_.started_count());
      ASSERT_EQ("/route", transport_.task(index).cgi);
      transport_.Answer(index, RouteAnswer("im.example", 1883, 8081));
      // The answer's address is still applied; only the wake is left out. Three codes with ten
      // refusals each make 30 answers, and the count stays where it began.
      EXPECT_EQ("im.example", BusinessState::Instance().imServerHost());
      ASSERT_FALSE(transport_.short_link_addresses().empty());
      EXPECT_EQ(8081, transport_.short_link_addresses().back().port);
      EXPECT_EQ(wakes, transport_.make_sure_long_link_connected_count());
    }
  }
  // Once a CONNACK is accepted, a route answer wakes the link again.
  EXPECT_TRUE(Identify(ConnAck(0)));
  size_t index = transport_.started_count();
  RequestRoute(true);
  ASSERT_EQ(index + 1, transport_.started_count());
  transport_.Answer(index, RouteAnswer("im.example", 1883, 8081));
  EXPECT_EQ(wakes + 1, transport_.make_sure_long_link_connected_count());
}

TEST_F(RouteTest, ConnectUsesAFreshCachedRouteWithoutAsking) {
  // Exactly kRouteRefreshAgeSeconds old, which still counts as fresh because Connect asks only
  // above that age.
  StoreCachedRoute(3600);
  EXPECT_TRUE(Connect("route.example", kRoutePort));  // the database was new
  // Connect also runs the foreground entry, but by then the cached route has set an IM server
  // host, so that asks for no route either.
  EXPECT_EQ(0u, RouteRequests());
  EXPECT_EQ("im.example", BusinessState::Instance().imServerHost());
  ASSERT_FALSE(transport_.long_link_addresses().empty());
  EXPECT_EQ("im.example", transport_.long_link_addresses().back().host);
  ASSERT_FALSE(transport_.short_link_addresses().empty());
  EXPECT_EQ(8081, transport_.short_link_addresses().back().port);
  EXPECT_EQ(1, transport_.make_sure_long_link_connected_count());
  EXPECT_TRUE(StnCallBack::Instance()->IsAuthed());
  EXPECT_FALSE(Connect("route.example", kRoutePort));  // read and cleared
}

TEST_F(RouteTest, ConnectRefreshesAnOldCachedRouteAndAsksWithoutOne) {
  StoreCachedRoute(3601);
  Connect("route.example", kRoutePort);
  // The old route is in use while its refresh is still outstanding; the answer below then replaces
  // it.
  EXPECT_EQ("im.example", BusinessState::Instance().imServerHost());
  EXPECT_EQ(1u, RouteRequests());
  transport_.Answer(0, RouteAnswer("im2.example", 1884, 8082));
  EXPECT_EQ("im2.example", DB2::Instance()->GetUserServerAddress("alice").host);
  // The pulls of the account's own data that the answer started end here,
  // in alice's session.
  for (size_t i = 1; i < transport_.started_count(); ++i) {
    if (transport_.is_open(i)) transport_.Answer(i, FakeTransport::FailureAnswer(9));
  }

  // No cached route: the foreground entry asks instead.
  Disconnect(0);
  ASSERT_TRUE(app_->SetAccount("bob"));
  ASSERT_TRUE(setAuthInfo("bob", TokenOf("bob-pw|bob-session-key-16|bob-db")));
  // Counted after bob's login, so that only tasks started by Connect show up in the difference.
  size_t started = transport_.started_count();
  Connect("route.example", kRoutePort);
  // Alice's stored route must not be applied for bob: Connect looks the route up by the current
  // user.
  EXPECT_EQ("", BusinessState::Instance().imServerHost());
  ASSERT_EQ(started + 1, transport_.started_count());
  EXPECT_EQ("/route", transport_.task(started).cgi);
}

TEST_F(RouteTest, OldLinksServerDownAfterLogoutAsksNoRouteUntilTheNextConnect) {
  // Nothing is cached for alice here, so the request comes from the foreground entry.
  Connect("route.example", kRoutePort);
  ASSERT_EQ(1u, RouteRequests());
  transport_.Answer(0, RouteAnswer("im.example", 1883, 8081));
  for (size_t i = 1; i < transport_.started_count(); ++i) {
    if (transport_.is_open(i)) transport_.Answer(i, FakeTransport::FailureAnswer(9));
  }
  Disconnect(0);

  // The old link's automatic reconnect finds no address and reports the
  // server down: right after the logout, and again once bob's password is
  // stored but before his Connect.
  StnCallBack::Instance()->SetConnectionStatus(kConnectionStatusServerDown);
  ASSERT_TRUE(app_->SetAccount("bob"));
  ASSERT_TRUE(setAuthInfo("bob", TokenOf("bob-pw|bob-session-key-16|bob-db")));
  StnCallBack::Instance()->SetConnectionStatus(kConnectionStatusServerDown);
  // The one request is still that of alice's Connect. By the second report bob has a password, so
  // the login check no longer holds a request back; RequestRoute still returns early without a
  // route server host, and Connect is what sets one.
  EXPECT_EQ(1u, RouteRequests());
  // A request marked as outstanding but not sent would escape the count above and block the one
  // that bob's Connect has to make.
  EXPECT_FALSE(BusinessState::Instance().routeRequested());

  size_t started = transport_.started_count();
  Connect("route.example", kRoutePort);
  ASSERT_EQ(started + 1, transport_.started_count());
  EXPECT_EQ("/route", transport_.task(started).cgi);
  EXPECT_EQ(std::vector<std::string>{"route.example"},
            transport_.task(started).shortlink_host_list);
}

}  // namespace
}  // namespace core::stn::testing
