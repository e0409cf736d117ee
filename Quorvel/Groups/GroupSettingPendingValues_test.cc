/*
 * Drives the pending values with hand-made records and times, so that each rule for keeping or
 * dropping an entry is seen by itself. A test records accepted values against a "before" record,
 * hands a copy of some later record to apply(), then looks at both the copy and what is still
 * pending. Times are offsets from one fixed start, so nothing waits on a real clock.
 */
#include "Quorvel/Groups/GroupSettingPendingValues.h"

#include "gtest/gtest.h"

namespace {

using platform::dispatch::Seconds;
using platform::dispatch::TimePoint;

QuorvelGroupInfo Record(const std::string& name, int64_t mute, int64_t joinType = 0) {
  QuorvelGroupInfo info;
  info.groupId = "g1";
  info.name = name;
  info.mute = mute;
  info.joinType = joinType;
  return info;
}

const TimePoint kAccepted{};

TEST(GroupSettingPendingValuesTest, AnAcceptedValueShowsUntilTheRecordHasIt) {
  GroupSettingPendingValues pending;
  const QuorvelGroupInfo before = Record("旧名", 0);
  pending.record(GroupSettingPendingValues::kName, "新名", &before, kAccepted);
  pending.record(GroupSettingPendingValues::kMuteAll, "1", &before, kAccepted);

  // The record still holds the old fields one second on, so both values are written over it and
  // both entries stay.
  QuorvelGroupInfo stale = before;
  pending.apply(stale, kAccepted + Seconds(1));
  EXPECT_EQ(stale.name, "新名");
  EXPECT_EQ(stale.mute, 1);
  EXPECT_EQ(pending.size(), 2u);

  // Two seconds is well within the expiry, so it is the match that empties the entries here.
  QuorvelGroupInfo caughtUp = Record("新名", 1);
  pending.apply(caughtUp, kAccepted + Seconds(2));
  EXPECT_EQ(pending.size(), 0u);
}

TEST(GroupSettingPendingValuesTest, ANewerRecordOrTheExpiryEndsAPendingValue) {
  struct Case {
    const char* what;
    QuorvelGroupInfo shown;
    double after;
    std::string name;  // what the screen shows
    bool stillPending;
  };
  // The expiry includes its own limit: at exactly 5 seconds the old name shows again, at 4.9 the
  // new one still does.
  const std::vector<Case> cases = {
      {"another manager renamed it since", Record("别人改的", 0), 1, "别人改的", false},
      {"the server did not keep it: the old name once expired", Record("旧名", 0),
       GroupSettingPendingValues::kExpirySeconds, "旧名", false},
      {"not refreshed yet, within the expiry", Record("旧名", 0), 4.9, "新名", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GroupSettingPendingValues pending;
    const QuorvelGroupInfo before = Record("旧名", 0);
    pending.record(GroupSettingPendingValues::kName, "新名", &before, kAccepted);
    QuorvelGroupInfo info = c.shown;
    pending.apply(info, kAccepted + Seconds(c.after));
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(pending.contains(GroupSettingPendingValues::kName), c.stillPending);
  }
}

TEST(GroupSettingPendingValuesTest, ANumberThatDoesNotReadIsDroppedUnapplied) {
  // The last value has twenty digits, more than a 64-bit integer holds.
  for (const std::string value : {"abc", "", "+", "1.0", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    GroupSettingPendingValues pending;
    const QuorvelGroupInfo before = Record("群", 0, 1);
    pending.record(GroupSettingPendingValues::kJoinRule, value, &before, kAccepted);
    QuorvelGroupInfo info = before;
    pending.apply(info, kAccepted);
    EXPECT_EQ(info.joinType, 1);
    EXPECT_EQ(pending.size(), 0u);
  }
  GroupSettingPendingValues pending;
  const QuorvelGroupInfo before = Record("群", 0, 1);
  pending.record(GroupSettingPendingValues::kJoinRule, "+2", &before, kAccepted);
  QuorvelGroupInfo info = before;
  pending.apply(info, kAccepted);
  EXPECT_EQ(info.joinType, 2);
}

}  // namespace
