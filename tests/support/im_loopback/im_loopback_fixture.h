// For the protocol's tests against the IM test server on loopback: the login
// environment, a server that knows alice and bob, the protocol started and
// the core created. A test logs a user in with LogInWithCachedRoute. The
// tear-down destroys the core and takes back every process hook the start
// installed, so the next test starts as a fresh process would.
#ifndef TESTS_SUPPORT_IM_LOOPBACK_IM_LOOPBACK_FIXTURE_H_
#define TESTS_SUPPORT_IM_LOOPBACK_IM_LOOPBACK_FIXTURE_H_

#include <string>

#include "core/proto/src/business/login_test_env.h"
#include "tests/support/im_server/im_test_server.h"

namespace qtest {

inline const im::ImUser kAlice{"alice", "alice-pw", "alice-session-016", "alice-db"};
inline const im::ImUser kBob{"bob", "bob-pw", "bob-session-key-16", "bob-db"};

class ImLoopbackFixture : public core::stn::testing::LoginTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Logs |user| in with the token the server issues, with the server's
  // address as the cached route, and connects.
  void LogInWithCachedRoute(const std::string& user);

  // Waits until a login is accepted and the message pull its CONNACK started
  // has caught up (status 1). The connected status before it shows only for
  // that pull's round trip; waiting for the one after it also means no pull
  // is still out when the test goes on or ends.
  bool WaitForCaughtUp();

  // The requests the server read and the client's status, for failure
  // messages.
  std::string Describe();

  im::ImTestServer server_{core::stn::testing::kBuiltinKey};
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_IM_LOOPBACK_IM_LOOPBACK_FIXTURE_H_
