/*
 * Checks the joining rule pair by pair at its limits, then the positions it produces over a whole
 * list. Each message carries just the four fields the rule reads, built by From().
 */
#include "Quorvel/Conversation/Support/QuorvelMessageGroupPosition.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The default status is one that joins; 2 marks a failed message.
QuorvelDisplayMessage From(const char* sender, bool outgoing, int64_t sentAt, int64_t status = 1) {
  QuorvelDisplayMessage m;
  m.senderUserId = sender;
  m.isOutgoing = outgoing;
  m.sentAt = sentAt;
  m.status = status;
  return m;
}

// Each case is compared with an incoming message from "a" at 0 ms and differs in one respect, so a
// failure points to one condition.
TEST(MessageGroupPositionTest, WhatBreaksARun) {
  const struct {
    const char* name;
    QuorvelDisplayMessage later;
    bool joins;
  } cases[] = {
      {"exactly 300000 ms", From("a", false, 300000), true},
      {"same moment", From("a", false, 0), true},
      {"300001 ms", From("a", false, 300001), false},
      {"earlier than the one before", From("a", false, -1), false},
      {"another sender", From("b", false, 1000), false},
      {"other direction", From("a", true, 1000), false},
      {"failed", From("a", false, 1000, 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuorvelMessagesJoinRun(From("a", false, 0), c.later), c.joins);
  }
  // The table only fails the later message; this covers a failed earlier one.
  EXPECT_FALSE(QuorvelMessagesJoinRun(From("a", false, 0, 2), From("a", false, 1)));
}

TEST(MessageGroupPositionTest, PositionsInAList) {
  // The three from "a" form one run. "b" and "c" are each 1000 ms after the one before, well
  // within the limit, so it is the change of sender that leaves them single.
  const std::vector<QuorvelDisplayMessage> list = {From("a", false, 0), From("a", false, 1000),
                                                   From("a", false, 2000), From("b", false, 3000),
                                                   From("c", true, 4000)};
  using P = QuorvelMessageGroupPosition;
  std::vector<P> positions;
  for (size_t i = 0; i < list.size(); ++i)
    positions.push_back(QuorvelMessageGroupPositionAt(list, i));
  EXPECT_EQ(positions, (std::vector<P>{P::first, P::middle, P::last, P::single, P::single}));
  // Index 9 is past the five entries.
  EXPECT_EQ(QuorvelMessageGroupPositionAt(list, 9), P::single);
}

}  // namespace
