// The network service over the real core, against the IM test server on
// loopback.
#include <gtest/gtest.h>

#include <optional>

#include "LegacyIM/Service/QuorvelBridgeLoopback_test.h"
#include "core/proto/src/db/db2.h"

namespace {

using NetworkServiceLoopback = qtest::BridgeLoopbackTest;

TEST_F(NetworkServiceLoopback, ALoginReachesTheServerAndALogoutEndsTheSession) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EXPECT_TRUE(core::stn::DB2::Instance()->IsOpened());

  network().disconnect(true);
  EXPECT_FALSE(network().isLoggedIn());
  EXPECT_EQ(network().userId(), std::nullopt);
  EXPECT_FALSE(core::stn::DB2::Instance()->IsOpened());
  ASSERT_TRUE(MainQueueUntil([] { return network().currentConnectionStatus() == -2; }));
}

}  // namespace
