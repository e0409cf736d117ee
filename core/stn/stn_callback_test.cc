/*
 * Checks the callback entries in both states of the process-wide registration. The first test
 * clears it and expects neutral answers, untouched arguments and one logged assertion per
 * forwarding call; the second installs a fake protocol and follows arguments, results and error
 * codes through each forwarder it calls. Because the registration outlives a test, the second one
 * uninstalls its fake at the end and uses that step as a last check.
 */
#include "core/stn/stn_callback.h"

#include <gtest/gtest.h>

#include "core/stn/src/task_profile.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

using qtest::Assign;
using qtest::ToString;

// Without a registered callback every entry reports and answers neutrally.
TEST(StnCallback, EntriesAnswerNeutrallyWithoutCallback) {
  // Cleared explicitly, since a test that ran earlier in the same process could have left a
  // callback registered.
  SetCallback(nullptr);
  LogCapture log;
  AutoBuffer body, extend, hash;
  // The text, the 5 and the 77 are markers: the checks at the end find them unchanged only if no
  // entry wrote to its output arguments.
  Assign(body, "untouched");
  int error_code = 5;
  int32_t cmdid = 77;

  EXPECT_FALSE(IsAuthed());
  TrafficData(1, 2);
  EXPECT_TRUE(GetHostIPs("host").empty());
  OnPush(1, 2, 3, body, extend);
  EXPECT_FALSE(Req2Buf(1, nullptr, body, extend, error_code, kChannelLong));
  EXPECT_EQ(0, Buf2Resp(1, nullptr, body, extend, error_code, kChannelLong));
  EXPECT_EQ(0, OnTaskEnd(1, nullptr, kEctOK, 0));
  ReportNetConnectInfo(kConnected, kConnected);
  // No callback to identify with: the link stays unverified, nothing is sent.
  EXPECT_EQ(kIdentifyCheckLater, GetLongLinkIdentifyCheckBuffer(body, hash, cmdid));
  EXPECT_FALSE(OnLongLinkIdentifyResponse(body, hash));
  RequestSync();
  EXPECT_EQ("untouched", ToString(body));
  EXPECT_EQ(5, error_code);
  EXPECT_EQ(77, cmdid);
  // One assertion for each of the eleven entry calls above. A forwarding call added to this test
  // raises the count by one.
  EXPECT_EQ(11u, log.Count("[ASSERT(sg_callback != NULL)]"));
}

TEST(StnCallback, EntriesForwardToTheRegisteredCallback) {
  qtest::FakeProtocol protocol;
  protocol.Install();
  protocol.SetAuthed(false);
  protocol.SetHostIPs("im.example", {"127.0.0.1", "::1"});
  protocol.FailReq2Buf(8, -77);
  // Sets error_code for either body, so the check for 9 shows that the reference travels through
  // the entry, while the body decides the result.
  protocol.SetBuf2RespHandler([](const qtest::FakeProtocol::Answer& answer, int& error_code) {
    error_code = 9;
    return answer.body == "bad" ? kTaskFailHandleTaskEnd : kTaskFailHandleNoError;
  });

  EXPECT_FALSE(IsAuthed());
  protocol.SetAuthed(true);
  EXPECT_TRUE(IsAuthed());
  TrafficData(10, 20);
  TrafficData(1, 2);
  // The fake adds up both reports: 10 + 1 sent and 20 + 2 received. Unequal sums would expose
  // swapped arguments.
  EXPECT_EQ((std::pair<int64_t, int64_t>(11, 22)), protocol.traffic());
  EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "::1"}), GetHostIPs("im.example"));
  EXPECT_TRUE(GetHostIPs("other.example").empty());

  AutoBuffer body, extend;
  int error_code = 0;
  EXPECT_TRUE(Req2Buf(7, nullptr, body, extend, error_code, kChannelLong));
  EXPECT_EQ("fake/topic/7", ToString(body));
  EXPECT_FALSE(Req2Buf(8, nullptr, body, extend, error_code, kChannelLong));
  EXPECT_EQ(-77, error_code);

  Assign(body, "bad");
  int code = 0;
  EXPECT_EQ(kTaskFailHandleTaskEnd, Buf2Resp(7, nullptr, body, extend, code, kChannelShort));
  EXPECT_EQ(9, code);
  ASSERT_EQ(1u, protocol.answers().size());
  EXPECT_EQ(kChannelShort, protocol.answers()[0].channel_select);

  int context = 0;
  EXPECT_EQ(0, OnTaskEnd(7, &context, kEctEnDecode, -3));
  ASSERT_EQ(1u, protocol.task_ends().size());
  EXPECT_EQ(&context, protocol.task_ends()[0].user_context);
  EXPECT_EQ(kEctEnDecode, protocol.task_ends()[0].err_type);
  EXPECT_EQ(-3, protocol.task_ends()[0].err_code);

  // Two different states, so an exchange of the overall and the long-link status would show.
  ReportNetConnectInfo(kConnecting, kServerDown);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{kConnecting, kServerDown}}),
            protocol.connect_infos());

  Assign(body, "topic");
  Assign(extend, "payload");
  OnPush(5, 0, 0, body, extend);
  ASSERT_EQ(1u, protocol.pushes().size());
  EXPECT_EQ("payload", protocol.pushes()[0].extend);

  AutoBuffer hash;
  int32_t cmdid = 0;
  EXPECT_EQ(kIdentifyCheckNow, GetLongLinkIdentifyCheckBuffer(body, hash, cmdid));
  EXPECT_EQ(10, cmdid);
  // The explicit length of 2 is needed: built from the literal alone, the string would end at its
  // first zero byte and be empty.
  Assign(body, std::string("\x00\x00", 2));
  EXPECT_TRUE(OnLongLinkIdentifyResponse(body, hash));
  Assign(body, std::string("\x00\x05", 2));
  EXPECT_FALSE(OnLongLinkIdentifyResponse(body, hash));
  RequestSync();
  EXPECT_EQ(1, protocol.sync_requests());

  // The report-only entries never reach the protocol.
  std::vector<std::string> hosts{"kept"};
  // The list and the limit parameter are passed by mutable reference, so their unchanged values
  // show that the default entries write nothing.
  RequestNetCheckHosts(hosts);
  EXPECT_EQ(std::vector<std::string>{"kept"}, hosts);
  TaskProfile profile(Task(1u));
  ReportTaskProfile(profile);
  unsigned int param = 3;
  ReportTaskLimited(1, profile.task, param);
  EXPECT_EQ(3u, param);
  OnLongLinkNetworkError(kEctSocket, -1, "127.0.0.1", 80);
  OnShortLinkNetworkError(kEctHttp, 404, "127.0.0.1", "host", 80);

  protocol.Uninstall();
  // The fake was last set to authed, so false here means that the entry no longer reaches it.
  EXPECT_FALSE(IsAuthed());
}

}  // namespace
}  // namespace core::stn
