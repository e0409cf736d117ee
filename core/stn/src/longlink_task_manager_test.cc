#include "core/stn/src/longlink_task_manager.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

// A running attempt sent at 10000 with a first-package limit of 1000 ms and a
// read/write limit of 6000 ms.
TaskProfile RunningProfile(uint64_t last_receive) {
  Task task(7);
  TaskProfile profile(task);
  profile.running_id = 1;
  profile.transfer_profile.start_send_time = 10000;
  profile.transfer_profile.first_pkg_timeout = 1000;
  profile.transfer_profile.read_write_timeout = 6000;
  profile.transfer_profile.last_receive_pkg_time = last_receive;
  return profile;
}

TEST(LongLinkTransferTimeout, EachRuleWithItsCodeAndTheLastOneMetWins) {
  LogCapture log;
  struct Case {
    uint64_t last_receive;
    uint64_t now;
    uint64_t pkg_pkg;
    int code;
    const char* logged;
  } cases[] = {
      {0, 10999, 8000, 0, nullptr},
      {0, 11000, 8000, kEctLongFirstPkgTimeout, "task first-pkg timeout taskid:7"},
      // Both the first-package and the read/write limits are met: read/write counts.
      {0, 16000, 8000, kEctLongReadWriteTimeout, "task read-write timeout, taskid:7"},
      // A package arrived: no first-package rule; silence counts from it.
      {10500, 15000, 8000, 0, nullptr},
      {10500, 13499, 3000, 0, nullptr},
      {10500, 13500, 3000, kEctLongPkgPkgTimeout, "task pkg-pkg timeout, taskid:7"},
      {12500, 16000, 8000, kEctLongReadWriteTimeout, "task read-write timeout, taskid:7"},
      {10500, 30000, 8000, kEctLongReadWriteTimeout, "task pkg-pkg timeout, taskid:7"},
      // A clock behind the send start counts as no time passed.
      {0, 9000, 8000, 0, nullptr},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.code, LongLinkTransferTimeout(RunningProfile(c.last_receive), c.now, c.pkg_pkg))
        << "last receive " << c.last_receive << " now " << c.now;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
  }
}

TEST(LongLinkTransferTimeout, OnlyRunningAttemptsThatStartedSending) {
  TaskProfile waiting = RunningProfile(0);
  waiting.running_id = 0;
  EXPECT_EQ(0, LongLinkTransferTimeout(waiting, 100000, 8000));

  TaskProfile queued = RunningProfile(0);
  queued.transfer_profile.start_send_time = 0;
  EXPECT_EQ(0, LongLinkTransferTimeout(queued, 100000, 8000));
}

TEST(LongLinkTaskTimedOut, CountsFromTheTaskStart) {
  Task task(9);
  TaskProfile profile(task);
  profile.start_task_time = 5000;
  profile.task_timeout = 2000;
  EXPECT_FALSE(LongLinkTaskTimedOut(profile, 6999));
  EXPECT_TRUE(LongLinkTaskTimedOut(profile, 7000));
  EXPECT_FALSE(LongLinkTaskTimedOut(profile, 1000));
}

}  // namespace
}  // namespace core::stn
