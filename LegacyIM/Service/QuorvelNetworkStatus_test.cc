/*
 * Tests the shared reachability monitor with a flags source and a main queue that belong to the
 * test. Most checks call refreshReachability directly and compare what a recording delegate was
 * told. The last test lets a real link change in a separate network namespace travel through the
 * listener's thread to the main queue. Because the monitor is one object for the whole process,
 * each test must leave it stopped.
 */
#include "LegacyIM/Service/QuorvelNetworkStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/network/reachability_flags.h"
#include "platform/network/testing/test_netns.h"
#include "tests/support/wait_until.h"

namespace {

namespace network = platform::network;

// Stores reports under a lock and hands out a copy, so a test can look at them without holding the
// lock.
class RecordingDelegate : public QuorvelNetworkStatusDelegate {
 public:
  void reachabilityDidChange(uint32_t flags) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(flags);
  }
  std::vector<uint32_t> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint32_t> reports_;
};

// The shared monitor with flags of the test's own and a main queue the test runs.
class NetworkStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = network::SetReachabilityFlagsSource(
        [this](const sockaddr_storage& target, uint32_t* flags) {
          asked_family_ = target.ss_family;
          *flags = flags_.load();
          // The flags are filled in even when this returns false, so a caller that ignored the
          // result would report them as valid.
          return readable_.load();
        });
  }
  // Stops the monitor first so nothing new is posted, then runs what is still queued while the
  // fixture exists. The flags source captures |this| and must be replaced before the fixture goes.
  void TearDown() override {
    monitor().stopMonitoring();
    main_.RunUntilIdle();
    network::SetReachabilityFlagsSource(previous_);
  }
  static QuorvelNetworkStatus& monitor() { return QuorvelNetworkStatus::sharedInstance(); }

  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  std::atomic<uint32_t> flags_{network::kReachabilityFlagReachable};
  std::atomic<bool> readable_{true};
  std::atomic<int> asked_family_{AF_UNSPEC};
  network::ReachabilityFlagsSource previous_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(NetworkStatusTest, TheDelegateHearsEveryFlagSetButNone) {
  EXPECT_EQ(monitor().connectionFlags(), 0u) << "nothing is read before watching";
  monitor().refreshReachability();
  EXPECT_TRUE(delegate_->reports().empty());

  monitor().startMonitoringWithDelegate(delegate_);
  ASSERT_TRUE(monitor().isMonitoring());
  struct Case {
    uint32_t flags;
    bool readable;
    std::vector<uint32_t> reported;
    bool available;
  };
  const Case cases[] = {
      {network::kReachabilityFlagReachable, true, {2}, true},
      // Reachable once a connection is made: told, and the service decides.
      {network::kReachabilityFlagReachable | network::kReachabilityFlagConnectionRequired,
       true,
       {6},
       true},
      {0, true, {}, false},
      // Flags that cannot be read count as none.
      {network::kReachabilityFlagReachable, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    auto delegate = std::make_shared<RecordingDelegate>();
    // The monitor is already watching, so this only swaps the delegate. Each case then sees its
    // own reports and none from the case before.
    monitor().startMonitoringWithDelegate(delegate);
    flags_ = c.flags;
    readable_ = c.readable;
    monitor().refreshReachability();
    EXPECT_EQ(delegate->reports(), c.reported);
    EXPECT_EQ(monitor().isConnectionAvailable(), c.available);
  }
  // The watch is on reachability in general: the zero IPv4 address.
  EXPECT_EQ(asked_family_.load(), AF_INET);
}

TEST_F(NetworkStatusTest, StoppingForgetsTheDelegateAndTheWatch) {
  monitor().startMonitoringWithDelegate(delegate_);
  monitor().stopMonitoring();
  EXPECT_FALSE(monitor().isMonitoring());
  EXPECT_EQ(monitor().connectionFlags(), 0u);
  monitor().refreshReachability();
  EXPECT_TRUE(delegate_->reports().empty());

  // Watching again keeps the delegate weakly: one that went hears nothing.
  auto gone = std::make_shared<RecordingDelegate>();
  monitor().startMonitoringWithDelegate(gone);
  std::weak_ptr<RecordingDelegate> weak = gone;
  gone.reset();
  // Shows that the test held the last strong reference, so the monitor did not extend the
  // delegate's life.
  EXPECT_TRUE(weak.expired());
  monitor().refreshReachability();
  monitor().startMonitoringWithDelegate(delegate_);
  monitor().refreshReachability();
  // Exactly one report, from the last refresh. The one after the stop and the one with the expired
  // delegate left no trace.
  EXPECT_EQ(delegate_->reports(), std::vector<uint32_t>{2});
}

class QuorvelNetworkStatusThreads : public NetworkStatusTest {};

// A change of the kernel's links, made in a namespace of the test's own,
// reaches the delegate on the main queue; after a stop, none does.
TEST_F(QuorvelNetworkStatusThreads, AKernelChangeIsToldOnTheMainQueueUntilTheStop) {
  bool started = false;
  const bool made = network::testing::RunInNewNetns([&] {
    monitor().startMonitoringWithDelegate(delegate_);
    started = monitor().isMonitoring();
    // Bringing up the loopback device is the kernel change that the listener should notice; it
    // stays inside the new namespace.
    if (started) network::testing::RunIp("link set lo up");
  });
  if (!made) GTEST_SKIP() << "no network namespace here";
  ASSERT_TRUE(started);
  EXPECT_TRUE(delegate_->reports().empty()) << "told on the main queue only";
  // The event comes from another thread at an unknown moment, so each attempt drains the main
  // queue before it looks.
  ASSERT_TRUE(qtest::WaitUntil([&] {
    main_.RunUntilIdle();
    return !delegate_->reports().empty();
  }));
  // The value comes from the test's flags source, not from the kernel; the link change only
  // triggers the reading.
  EXPECT_EQ(delegate_->reports().front(), 2u);

  monitor().stopMonitoring();
  const size_t told = delegate_->reports().size();
  // Reports queued before the stop run here and must be dropped, because their generation is out
  // of date.
  main_.RunUntilIdle();
  EXPECT_EQ(delegate_->reports().size(), told);
}

}  // namespace
