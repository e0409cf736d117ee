// The network service over the real core, against the IM test server on
// loopback.
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// Logging out tears the core down; the next login in the same process, of
// the same user or another, builds it again.
TEST_F(NetworkServiceLoopback, LogoutAndLoginAgainWorkAnyNumberOfTimesInOneProcess) {
  using qtest::kAlice;
  using qtest::kBob;
  for (const std::string& user : {kAlice.id, kAlice.id, kBob.id, kAlice.id}) {
    SCOPED_TRACE(user);
    ASSERT_TRUE(network().connect(user, server_.TokenFor(user)));
    ASSERT_TRUE(MainQueueUntil([] { return network().currentConnectionStatus() == 1; }))
        << Describe();
    EXPECT_EQ(network().userId(), user);
    ASSERT_NO_FATAL_FAILURE(Settle());
    network().disconnect(true);
    ASSERT_TRUE(MainQueueUntil([] { return network().currentConnectionStatus() == -2; }));
    EXPECT_FALSE(core::stn::DB2::Instance()->IsOpened());
  }
}

}  // namespace
