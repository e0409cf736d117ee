/*
 * Drives the identify checker against a fake protocol that plays the callback layer. The tests
 * follow one connection's sequence: get the identify buffer, record the sent id, match the answer,
 * hand it over. They check both the checker's own state and how often the fake was consulted,
 * because skipping the callback once identified is part of the contract.
 */
#include "core/stn/src/longlink_identify_checker.h"

#include <gtest/gtest.h>

#include <string>

#include "core/stn/src/longlink_heartbeat.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

// The fake is installed before each test and removed after it, so its hooks do not leak into other
// tests.
class LongLinkIdentifyCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_.Install(); }
  void TearDown() override { fake_.Uninstall(); }

  static AutoBuffer* ConnAckBody(AutoBuffer& buffer, uint8_t code) {
    // The braces build the string from single characters, which keeps the leading zero byte. The
    // second byte is the verdict: the tests use 0 for accepted and 5 for rejected.
    qtest::Assign(buffer, std::string{0x00, static_cast<char>(code)});
    return &buffer;
  }

  qtest::FakeProtocol fake_;
  LongLinkIdentifyChecker checker_;
};

TEST_F(LongLinkIdentifyCheckerTest, ModesOfTheCallbackDecideWhetherToAskAgain) {
  struct Case {
    int mode;
    bool buffer_now;
    bool checked_after;
    bool asks_again;
  };
  const Case cases[] = {
      {kIdentifyCheckNow, true, false, true},
      {kIdentifyCheckLater, false, false, true},
      {kIdentifyCheckNever, false, true, false},
      {7, false, false, true},  // unknown: reported, then treated as "not now"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    LogCapture log;
    // A fresh checker per case, because kIdentifyCheckNever would leave a shared one checked and
    // the next case would never reach the callback.
    LongLinkIdentifyChecker checker;
    fake_.SetIdentifyCheck(c.mode, qtest::kCmdConnect);
    // The fake outlives the cases and its counter keeps growing, so the calls are measured from
    // here.
    int asked = fake_.identify_checks();

    AutoBuffer buffer;
    uint32_t cmdid = 0;
    EXPECT_EQ(c.buffer_now, checker.GetIdentifyBuffer(buffer, cmdid));
    EXPECT_EQ(c.checked_after, checker.IsChecked());
    if (c.buffer_now) {
      EXPECT_EQ(qtest::kCmdConnect, cmdid);
    }
    EXPECT_EQ(c.mode == 7, log.Contains("[ASSERT(false)]"));

    checker.GetIdentifyBuffer(buffer, cmdid);
    // Two calls were made. After kIdentifyCheckNever the second returns before the callback,
    // giving asked + 1; the other modes give asked + 2.
    EXPECT_EQ(asked + (c.asks_again ? 2 : 1), fake_.identify_checks());
  }
}

TEST_F(LongLinkIdentifyCheckerTest, AcceptedAnswerChecksTheConnectionUntilReset) {
  AutoBuffer buffer;
  uint32_t cmdid = 0;
  ASSERT_TRUE(checker_.GetIdentifyBuffer(buffer, cmdid));
  checker_.SetSentId(kIdentifyTaskId);

  AutoBuffer none;
  EXPECT_TRUE(checker_.IsIdentifyResp(qtest::kCmdConnect, kIdentifyTaskId, none, none));
  EXPECT_FALSE(checker_.IsIdentifyResp(qtest::kCmdNoop, kNoopTaskId, none, none));

  AutoBuffer body;
  EXPECT_TRUE(checker_.OnIdentifyResp(*ConnAckBody(body, 0)));
  EXPECT_TRUE(checker_.IsChecked());
  // No identify packet is in flight any more: a late copy of the answer is not one.
  EXPECT_EQ(0u, checker_.SentId());
  EXPECT_FALSE(checker_.IsIdentifyResp(qtest::kCmdConnect, kIdentifyTaskId, none, none));

  int asked = fake_.identify_checks();
  EXPECT_FALSE(checker_.GetIdentifyBuffer(buffer, cmdid));
  // An identified connection gets its refusal from the flag alone, without consulting the
  // callback.
  EXPECT_EQ(asked, fake_.identify_checks());

  checker_.Reset();
  EXPECT_FALSE(checker_.IsChecked());
  EXPECT_EQ(0u, checker_.CmdId());
  EXPECT_TRUE(checker_.GetIdentifyBuffer(buffer, cmdid));
}

TEST_F(LongLinkIdentifyCheckerTest, RejectedAnswerLeavesTheConnectionUnchecked) {
  AutoBuffer buffer;
  uint32_t cmdid = 0;
  ASSERT_TRUE(checker_.GetIdentifyBuffer(buffer, cmdid));
  checker_.SetSentId(kIdentifyTaskId);

  AutoBuffer body;
  EXPECT_FALSE(checker_.OnIdentifyResp(*ConnAckBody(body, 5)));
  EXPECT_FALSE(checker_.IsChecked());
  EXPECT_EQ(0u, checker_.SentId());
  EXPECT_EQ(1, fake_.identify_responses());
  // After a rejection the checker offers an identify packet again without needing a Reset.
  EXPECT_TRUE(checker_.GetIdentifyBuffer(buffer, cmdid));
}

}  // namespace
}  // namespace core::stn
