/*
 * Drives the network check decision with scripted link outcomes, a settable clock and two
 * table-backed resolvers, then looks at which checks started and with what targets. The fixture
 * points the process-wide address book and host callback at test data and builds the logic. Feed
 * moves the clock and reports outcomes, and each check that starts lands in a list through the
 * injected start function. The cases cover the failure pattern that triggers a check, the pauses
 * between checks, the target lists, and inputs that leave nothing to check.
 */
#include "core/stn/src/net_check_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/stn/src/dns_util.h"
#include "core/stn/src/net_source.h"
#include "core/stn/stn_callback.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

constexpr uint64_t kMinute = 60 * 1000;

using sdt::CheckTarget;
using sdt::CheckTargetList;

// Arguments of one started check, in the order the start function receives them, since MakeLogic
// fills it by position.
struct ActiveCheck {
  CheckTargetList longlink;
  CheckTargetList shortlink;
  int mode;
  int timeout;
};

// A resolver answering from a fixed table, recording what it was asked.
class FakeResolver {
 public:
  explicit FakeResolver(std::map<std::string, std::vector<std::string>> answers)
      : answers_(std::move(answers)) {}
  // The returned function captures this object, so the resolver must outlive every DnsUtil built
  // from it.
  DNS::ResolveFunction Function() {
    return [this](const std::string& host) {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_.push_back(host);
      auto it = answers_.find(host);
      // An unknown host yields an empty list, which is what sends a lookup on to the other
      // resolver.
      return it == answers_.end() ? std::vector<std::string>() : it->second;
    };
  }
  // Returns a copy taken under the lock, so callers can compare it without holding the mutex.
  std::vector<std::string> asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> answers_;
  std::vector<std::string> asked_;
};

// Global because the callback is a plain function pointer and cannot capture the fixture.
std::vector<std::string> g_netcheck_hosts;
void FakeRequestNetCheckHosts(std::vector<std::string>& hosts) { hosts = g_netcheck_hosts; }

class NetCheckLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetSource::SetLongLink({"im.example"}, {443}, "");
    NetSource::SetShortlink(8080, "");
    g_netcheck_hosts.clear();
    // The callback is process-wide, so the earlier entry is kept and TearDown puts it back for
    // later tests.
    previous_hosts_entry_ = RequestNetCheckHosts;
    RequestNetCheckHosts = &FakeRequestNetCheckHosts;
    MakeLogic();
  }
  void TearDown() override {
    // Ends the logic first, while the clock, resolvers and check list its functions point to still
    // exist.
    logic_.reset();
    RequestNetCheckHosts = previous_hosts_entry_;
  }

  // Replaces any earlier logic, which gives fresh outcome records and no pause. The clock reads
  // now_ on each call, so a test moves time just by assigning it.
  void MakeLogic() {
    logic_ = std::make_unique<NetCheckLogic>(
        [this] { return now_; },
        std::make_unique<DnsUtil>(host_resolver_.Function(), system_resolver_.Function()));
    logic_->fun_start_active_check_ = [this](const CheckTargetList& longlink,
                                             const CheckTargetList& shortlink, int mode,
                                             int timeout) {
      checks_.push_back({longlink, shortlink, mode, timeout});
    };
  }

  // One outcome per letter (s success, f failure); returns the 1-based
  // positions of the outcomes after which a check started.
  std::vector<int> Feed(const std::string& outcomes, bool longlink, uint64_t step_ms) {
    std::vector<int> started;
    for (size_t i = 0; i < outcomes.size(); ++i) {
      // Time advances before the outcome is reported; a step of 0 puts the whole sequence at one
      // instant.
      now_ += step_ms;
      size_t before = checks_.size();
      if (longlink) {
        // The failure count passed is always 0, so the expected checks must follow from the
        // outcomes alone.
        logic_->UpdateLongLinkInfo(0, outcomes[i] == 's');
      } else {
        logic_->UpdateShortLinkInfo(0, outcomes[i] == 's');
      }
      // Relies on the check starting inside the update call; a later start would be credited to
      // the wrong outcome or missed.
      if (checks_.size() > before) started.push_back(static_cast<int>(i) + 1);
    }
    return started;
  }

  // Milliseconds, about 23 days: far enough from the initial last check time of 0 to exceed every
  // pause tested here.
  uint64_t now_ = 2000000000;
  FakeResolver host_resolver_{{{"im.example", {"10.0.0.1"}},
                               {"a.example", {"10.0.0.1", "10.0.0.2"}},
                               {"s.example", {"10.0.0.9"}}}};
  FakeResolver system_resolver_{{{"b.example", {"10.0.0.3"}}}};
  void (*previous_hosts_entry_)(std::vector<std::string>&) = nullptr;
  std::unique_ptr<NetCheckLogic> logic_;
  std::vector<ActiveCheck> checks_;
};

using NetCheckLogicThreads = NetCheckLogicTest;

TEST_F(NetCheckLogicThreads, FailureSequencesThatAskForACheck) {
  const uint64_t kDay = 24 * 60 * kMinute;  // no pause or hourly limit in the way
  // New records have all bits set, as if the link had always worked, so seven failures suffice on
  // fresh logic. With thirty failures, the 7th to 11th ask and the 12th onwards do not: by then
  // the link no longer counts as one that used to work.
  struct Case {
    const char* name;
    std::string outcomes;
    bool longlink;
    std::vector<int> started;
  } cases[] = {
      {"six failures in a row are not enough", "ffffff", true, {}},
      {"the seventh failure in a row asks", "fffffff", true, {7}},
      {"the short link asks the same way", "fffffff", false, {7}},
      {"a success among them delays the check", "fffffsff", true, {8}},
      {"only a link that used to work asks", std::string(30, 'f'), true, {7, 8, 9, 10, 11}},
      {"good for long, then bad", "ssssssssssssssssssssfffffff", true, {27}},
      {"half failing never turns bad", "fsfsfsfsfsfsfsfsfsfs", true, {}},
  };
  for (const auto& c : cases) {
    MakeLogic();
    checks_.clear();
    EXPECT_EQ(c.started, Feed(c.outcomes, c.longlink, kDay)) << c.name;
  }
}

TEST_F(NetCheckLogicThreads, GrowingPauseAndHourlyLimit) {
  LogCapture capture(kLevelInfo);
  const uint64_t start = now_;
  // The first check is not held back.
  ASSERT_EQ(std::vector<int>{7}, Feed("fffffff", true, 0));

  now_ = start + 4 * kMinute;  // the pause after the first check is 15 minutes
  EXPECT_TRUE(Feed("f", true, 0).empty());
  EXPECT_TRUE(capture.Contains("continous hit netcheck strategy, skip this. last_netcheck_time_=" +
                               std::to_string(start)));
  now_ = start + 15 * kMinute;
  EXPECT_EQ(std::vector<int>{1}, Feed("f", true, 0));

  now_ = start + 40 * kMinute - 1;  // now 25 minutes
  EXPECT_TRUE(Feed("f", true, 0).empty());
  // Drops earlier lines so that the limit message can only come from the next failure.
  capture.Clear();
  now_ = start + 40 * kMinute;  // pause over, but no more checks this hour
  EXPECT_TRUE(Feed("f", true, 0).empty());
  EXPECT_TRUE(capture.Contains("limit, wait!"));

  // Every request let through lengthens the pause, refused or not: 35 minutes
  // after the last started check. Short-link failures keep asking meanwhile.
  EXPECT_TRUE(Feed("ffffff", false, 0).empty());
  // Minute 50 less one millisecond: the second check started at minute 15 and the pause is now 35.
  // This is the short link's seventh failure, so only the pause holds it back.
  now_ = start + 15 * kMinute + 35 * kMinute - 1;
  EXPECT_TRUE(Feed("f", false, 0).empty());
  // Past both the pause, which ended at minute 50, and the hour that began with the first check.
  now_ = start + 61 * kMinute;
  EXPECT_EQ(std::vector<int>{1}, Feed("f", false, 0));
  EXPECT_EQ(3u, checks_.size());
}

TEST_F(NetCheckLogicThreads, BothLinksHealthyResetThePause) {
  const uint64_t start = now_;
  ASSERT_EQ(std::vector<int>{7}, Feed("fffffff", true, 0));
  now_ = start + 15 * kMinute;
  ASSERT_EQ(std::vector<int>{1}, Feed("f", true, 0));  // the pause is now 25 minutes
  Feed("sssssss", true, 0);                            // both links healthy again
  // Two hours on, the hourly limit cannot hide whether the pause was reset.
  now_ = start + 2 * 60 * kMinute;
  ASSERT_TRUE(Feed("ssssss", true, 0).empty());
  const uint64_t turned_bad = now_;
  EXPECT_EQ(std::vector<int>{7}, Feed("fffffff", true, 0));
  // Had the pause kept growing, the check just started would have raised it from 25 to 35 minutes
  // and this failure would be refused.
  now_ = turned_bad + 15 * kMinute;  // 15 minutes again, not 35
  EXPECT_EQ(std::vector<int>{1}, Feed("f", true, 0));
}

TEST_F(NetCheckLogicThreads, CheckItemsFromResolvedHostsAndPorts) {
  NetSource::SetLongLink({"a.example", "b.example", "c.example"}, {80, 443}, "");
  g_netcheck_hosts = {"s.example"};
  LogCapture capture(kLevelError);
  ASSERT_EQ(std::vector<int>{7}, Feed("fffffff", true, 0));
  ASSERT_EQ(1u, checks_.size());
  const ActiveCheck& check = checks_[0];

  // Targets run port by port, with every address under each port. The address for b.example comes
  // from the system resolver, and c.example, known to neither, is left out without stopping the
  // check.
  CheckTargetList longlink = {
      {"a.example", {{"10.0.0.1", 80}, {"10.0.0.2", 80}, {"10.0.0.1", 443}, {"10.0.0.2", 443}}},
      {"b.example", {{"10.0.0.3", 80}, {"10.0.0.3", 443}}},
  };
  EXPECT_EQ(longlink, check.longlink);
  // The host comes from the callback and the port from SetShortlink in SetUp.
  CheckTargetList shortlink = {{"s.example", {{"10.0.0.9", 8080}}}};
  EXPECT_EQ(shortlink, check.shortlink);
  EXPECT_EQ(7, check.mode);
  EXPECT_EQ(0x7fffffff, check.timeout);
  EXPECT_TRUE(capture.Contains("no dns ip for longlink host: c.example"));
  // The host resolver first; the system resolver only for what it did not know.
  EXPECT_EQ((std::vector<std::string>{"a.example", "b.example", "c.example", "s.example"}),
            host_resolver_.asked());
  EXPECT_EQ((std::vector<std::string>{"b.example", "c.example"}), system_resolver_.asked());
}

TEST_F(NetCheckLogicThreads, NothingToCheckStartsNothing) {
  NetSource::SetLongLink({"c.example"}, {443}, "");
  LogCapture capture(kLevelError);
  Feed("fffffff", true, 0);
  EXPECT_TRUE(checks_.empty());
  EXPECT_TRUE(capture.Contains("no dns ip for longlink host: c.example"));

  NetSource::SetLongLink({"im.example"}, {}, "");
  // The host resolves this time but has no port. Fresh logic keeps the first half's failures and
  // any pause from affecting the result.
  MakeLogic();
  Feed("fffffff", true, 0);
  EXPECT_TRUE(checks_.empty());
  EXPECT_TRUE(capture.Contains("longlink no port"));
}

// Stands outside the fixture because SetUp would set a long-link host. The address book is shared
// by the process, so the test skips if another one has already filled it.
TEST(NetCheckLogicNoHostTest, NoLongLinkHostStartsNothing) {
  if (!NetSource::LongLinkHosts().empty()) GTEST_SKIP() << "hosts were set earlier in this process";
  LogCapture capture(kLevelError);
  FakeResolver resolver({});
  NetCheckLogic logic([] { return uint64_t(2000000000); },
                      std::make_unique<DnsUtil>(resolver.Function(), resolver.Function()));
  int started = 0;
  logic.fun_start_active_check_ = [&](const CheckTargetList&, const CheckTargetList&, int, int) {
    ++started;
  };
  for (int i = 0; i < 7; ++i) logic.UpdateLongLinkInfo(i, false);
  EXPECT_EQ(0, started);
  EXPECT_TRUE(capture.Contains("longlink host is empty."));
  // One resolver plays both roles, so an empty list shows that neither lookup was tried.
  EXPECT_TRUE(resolver.asked().empty());
}

}  // namespace
}  // namespace core::stn
