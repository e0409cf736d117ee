/*
 * Drives the exchange through whole CONNECT and CONNACK rounds against a real hub and a fake
 * transport, and checks what each answer leaves behind. Recorders stand in for the status
 * listener, the route requester and the pulls, and a settable clock fixes both ends of the round
 * trip. The cases cover the time offset, payloads that cannot be read, and answers that do not
 * connect.
 */
#include "core/proto/src/identify_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_transport.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

class RecordingRouteRequester : public RouteRequester {
 public:
  void RequestRoute(bool force) override { calls.push_back(force); }
  std::vector<bool> calls;
};

class Statuses : public ConnectionStatusCallback {
 public:
  void onConnectionStatusChanged(int status) override { seen.push_back(status); }
  std::vector<int> seen;
};

// The brace list keeps the leading zero as a real byte, where a C string would end at it:
// ConnAck(2) is the bytes 00 02, and the exchange reads the second.
std::string ConnAck(uint8_t code, const std::string& payload = "") {
  return std::string{0x00, static_cast<char>(code)} + payload;
}

class IdentifyExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hub_.SetConnectionStatusCallback(&statuses_);
    exchange_.SetRouteRequester(&route_);
    // The lambda reads now_ms_ at each call, so a test moves time just by assigning the member.
    exchange_.SetClock([this] { return now_ms_; });
    ConnAckPulls pulls;
    pulls.checkFriendListHead = [this](int64_t head) {
      pulls_.push_back("friends " + std::to_string(head));
    };
    pulls.checkFriendRequestHead = [this](int64_t head) {
      pulls_.push_back("friend requests " + std::to_string(head));
    };
    pulls.pullMessages = [this](int64_t target, int type, bool more, int64_t settings) {
      pulls_.push_back("messages " + std::to_string(target) + " " + std::to_string(type) + " " +
                       std::to_string(more) + " " + std::to_string(settings));
    };
    pulls.pullDeliveries = [this](int64_t head, bool more) {
      pulls_.push_back("deliveries " + std::to_string(head) + " " + std::to_string(more));
    };
    pulls.pullReads = [this](int64_t head, bool more) {
      pulls_.push_back("reads " + std::to_string(head) + " " + std::to_string(more));
    };
    exchange_.SetPulls(pulls);
  }

  // CONNECT at |sent_ms|, its CONNACK handled at |now_ms|.
  bool Exchange(const std::string& connack, int64_t sent_ms, int64_t now_ms) {
    now_ms_ = sent_ms;
    AutoBuffer identify, hash;
    int32_t cmdid = 0;
    EXPECT_EQ(kIdentifyCheckNow, exchange_.GetIdentifyRequest(identify, hash, cmdid));
    EXPECT_EQ(10, cmdid);
    // The exchange leaves the buffer empty, since the packer builds CONNECT from the command id.
    EXPECT_EQ(0u, identify.Length());
    now_ms_ = now_ms;
    AutoBuffer answer;
    answer.Write(connack.data(), connack.size());
    return exchange_.OnIdentifyResponse(answer, hash);
  }

  // The hub is declared first because the transport and the exchange bind to it when constructed,
  // and members are built in declaration order.
  StnCallBack hub_;
  qtest::FakeTransport transport_{hub_};
  IdentifyExchange exchange_{hub_};
  RecordingRouteRequester route_;
  Statuses statuses_;
  std::vector<std::string> pulls_;
  int64_t now_ms_ = 0;
};

TEST_F(IdentifyExchangeTest, AcceptedConnAckTakesTheOffsetAndStartsThePulls) {
  ConnectAckPayload payload;
  payload.server_time = 1700000000500;
  payload.friend_head = 11;
  payload.friend_request_head = 12;
  payload.setting_head = 13;
  payload.delivery_head = 14;
  payload.read_head = 15;
  EXPECT_TRUE(Exchange(ConnAck(0, payload.serializeToPBData()), 1699999999800, 1700000000000));
  // The round trip takes 200 ms, so half is 100; the server time is 500 ahead of the clock, and
  // 500 - 100 gives the 400 expected below.
  EXPECT_EQ(400, hub_.server_delta_time());
  EXPECT_TRUE(hub_.IsAuthed());
  // Comparing the whole list also proves that the status was reported exactly once.
  EXPECT_EQ(std::vector<int>{kConnectionStatusConnected}, statuses_.seen);
  // The order matters as well as the values. The long number is INT64_MAX, the value of
  // kNoTargetHead, and the settings head 13 travels with the message pull.
  EXPECT_EQ((std::vector<std::string>{"friends 11", "friend requests 12",
                                      "messages 9223372036854775807 0 0 13", "deliveries 14 0",
                                      "reads 15 0"}),
            pulls_);
  EXPECT_TRUE(route_.calls.empty());
}

TEST_F(IdentifyExchangeTest, OffsetRoundsHalfTheExchangeTowardZero) {
  ConnectAckPayload payload;
  payload.server_time = 5000;
  // A device clock that stepped back during the exchange: half of -3 is -1.
  EXPECT_TRUE(Exchange(ConnAck(0, payload.serializeToPBData()), 1003, 1000));
  // Division truncates, so -3 / 2 is -1 and the offset is 4001; an arithmetic shift would round
  // down to -2 and give 4002.
  EXPECT_EQ(5000 - 1000 + 1, hub_.server_delta_time());
}

TEST_F(IdentifyExchangeTest, ConnAckWithoutAReadablePayloadStillConnects) {
  // The empty rest makes a two-byte answer, which skips decoding; the three 0xff bytes form a
  // varint that never ends, so decoding is tried and fails.
  for (const std::string& rest : {std::string(), std::string("\xff\xff\xff", 3)}) {
    // A nonzero offset is planted so that the check below can tell an untouched value from one
    // reset to 0.
    hub_.SetServerDeltaTime(77, 0);
    pulls_.clear();
    EXPECT_TRUE(Exchange(ConnAck(0, rest), 1000, 1200));
    EXPECT_EQ(77, hub_.server_delta_time());
    EXPECT_EQ(kConnectionStatusConnected, statuses_.seen.back());
    EXPECT_EQ((std::vector<std::string>{"friends 0", "friend requests 0",
                                        "messages 9223372036854775807 0 0 0", "deliveries 0 0",
                                        "reads 0 0"}),
              pulls_);
  }
}

TEST_F(IdentifyExchangeTest, RefusedConnAcks) {
  struct Case {
    const char* name;
    std::string answer;
    bool result;
    bool authed;
    int status;
    std::vector<bool> route_requests;
    // A redirect's new address is reached through the connect monitor, at
    // the pace of failed attempts, never by waking the link at once.
    int wake_ups;
    // Expected true only for codes other than 0 and 2; the two answers without a code do not set
    // the flag and keep the false left by the accepted row.
    bool refused;
  } cases[] = {
      // in order: each row starts where the one above left the hub
      {"rejected", ConnAck(2), true, false, kConnectionStatusRejected, {}, 0, false},
      {"redirected", ConnAck(6), false, true, kConnectionStatusUnconnected, {true}, 0, true},
      {"refused", ConnAck(5), false, false, kConnectionStatusUnconnected, {true}, 0, true},
      {"accepted after refusals", ConnAck(0), true, true, kConnectionStatusConnected, {}, 0, false},
      {"one byte", std::string(1, '\0'), false, false, kConnectionStatusUnconnected, {}, 0, false},
      {"empty", std::string(), false, false, kConnectionStatusUnconnected, {}, 0, false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite value shows that the exchange itself set the flag in each row.
    hub_.SetAuthed(!c.authed);
    route_.calls.clear();
    pulls_.clear();
    // The transport's count runs on across rows, so each row compares the difference.
    int wake_ups = transport_.make_sure_long_link_connected_count();
    EXPECT_EQ(c.result, Exchange(c.answer, 1000, 1100)) << c.name;
    EXPECT_EQ(c.authed, hub_.IsAuthed()) << c.name;
    // The status list is not cleared between rows, so only its last entry belongs to this one.
    EXPECT_EQ(c.status, statuses_.seen.back()) << c.name;
    EXPECT_EQ(c.route_requests, route_.calls) << c.name;
    EXPECT_EQ(c.wake_ups, transport_.make_sure_long_link_connected_count() - wake_ups) << c.name;
    EXPECT_EQ(c.refused, hub_.identify_refused()) << c.name;
    // The accepted row is left out because it does start pulls, with every head at 0.
    if (c.status != kConnectionStatusConnected) {
      EXPECT_TRUE(pulls_.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace core::stn
