/*
 * Checks when the foreground and network entry points fire their signal and when they ask the
 * protocol for a route, and in what order a signal calls its listeners. The fixture tests install
 * a fake protocol that counts route requests, and log the two signals as short strings in one
 * vector, so a test sees both what fired and in which order. The signals are process-wide, so the
 * listeners are held by scoped connections, which disconnect them when a test ends.
 */
#include "core/baseevent/baseevent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_protocol.h"

namespace core::baseevent {
namespace {

// Records the foreground and network-change signals while it lives.
class BaseEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    protocol_.Install();
    connections_.push_back(GetSignalOnForeground().connect(
        [this](bool isforeground) { events_.push_back(isforeground ? "fg" : "bg"); }));
    connections_.push_back(
        GetSignalOnNetworkChange().connect([this] { events_.push_back("net"); }));
  }

  qtest::FakeProtocol protocol_;
  std::vector<std::string> events_;
  // Declared last and so destroyed first: the listeners write to events_ through this, and must be
  // disconnected before events_ goes.
  std::vector<boost::signals2::scoped_connection> connections_;
};

TEST_F(BaseEventTest, ForegroundWithoutServerHostAsksForExactlyOneRoute) {
  OnForeground(true);
  EXPECT_EQ(1, protocol_.route_requests());
  EXPECT_TRUE(events_.empty());
}

TEST_F(BaseEventTest, ForegroundWithServerHostFiresAndAsksNothing) {
  protocol_.SetServerHost("im.example");
  OnForeground(true);
  OnForeground(false);
  EXPECT_EQ(0, protocol_.route_requests());
  EXPECT_EQ((std::vector<std::string>{"fg", "bg"}), events_);
}

TEST_F(BaseEventTest, BackgroundNeverAsksForRoute) {
  OnForeground(false);
  EXPECT_EQ(0, protocol_.route_requests());
  // The signal fires although no host is set; only entering the foreground is held back for a
  // route.
  EXPECT_EQ(std::vector<std::string>{"bg"}, events_);
}

TEST_F(BaseEventTest, NetworkChangeAsksForMissingRouteAndStillFires) {
  OnNetworkChange();
  EXPECT_EQ(1, protocol_.route_requests());
  protocol_.SetServerHost("im.example");
  OnNetworkChange();
  // The count stays at 1 because the host is now known, while the signal has fired both times.
  EXPECT_EQ(1, protocol_.route_requests());
  EXPECT_EQ((std::vector<std::string>{"net", "net"}), events_);
}

TEST(BaseEvent, WithoutProtocolHooksTheEventsPassStraightOn) {
  int foreground = 0;
  boost::signals2::scoped_connection connection =
      GetSignalOnForeground().connect([&](bool) { ++foreground; });
  OnForeground(true);
  EXPECT_EQ(1, foreground);
}

TEST(BaseEvent, SignalsFireTheirListenersInGroupOrder) {
  std::vector<int> order;
  // Connected in the reverse of the expected order: a plain connect goes behind all groups and
  // at_front goes before them, so group 5 lands in the middle.
  boost::signals2::scoped_connection back =
      GetSignalOnCreate().connect([&] { order.push_back(3); });
  boost::signals2::scoped_connection grouped =
      GetSignalOnCreate().connect(5, [&] { order.push_back(2); });
  boost::signals2::scoped_connection front =
      GetSignalOnCreate().connect([&] { order.push_back(1); }, boost::signals2::at_front);
  OnCreate();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), order);

  int destroyed = 0;
  boost::signals2::scoped_connection destroy = GetSignalOnDestroy().connect([&] { ++destroyed; });
  OnDestroy();
  EXPECT_EQ(1, destroyed);

  std::string tag;
  int64_t sent = 0, received = 0;
  boost::signals2::scoped_connection data =
      GetSignalOnNetworkDataChange().connect([&](const char* t, int64_t s, int64_t r) {
        tag = t;
        sent = s;
        received = r;
      });
  GetSignalOnNetworkDataChange()("core::stn", 10, 20);
  EXPECT_EQ("core::stn", tag);
  EXPECT_EQ(10, sent);
  EXPECT_EQ(20, received);
}

}  // namespace
}  // namespace core::baseevent
