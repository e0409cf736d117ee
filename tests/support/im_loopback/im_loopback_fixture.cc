/*
 * Runs the client protocol against a server that the fixture owns on 127.0.0.1. Set-up starts the
 * protocol with the same built-in key the server was constructed with, logging in stores the
 * account, token and route before it connects, and waiting polls the client's connection status.
 */
#include "tests/support/im_loopback/im_loopback_fixture.h"

#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "tests/support/core_hooks.h"
#include "tests/support/wait_until.h"

namespace qtest {

using core::stn::testing::kBuiltinKey;
using core::stn::testing::LoginTest;

void ImLoopbackFixture::SetUp() {
  LoginTest::SetUp();
  // A failed assertion leaves SetUp at once; googletest then skips the test body but still runs
  // TearDown.
  ASSERT_TRUE(server_.ok());
  server_.AddUser(kAlice);
  server_.AddUser(kBob);
  core::proto::StartProtocol(kBuiltinKey);
  core::baseevent::GetSignalOnCreate()();
}

void ImLoopbackFixture::TearDown() {
  qtest::ForgetCoreHooks();
  // The suites' topic services go before the server.
  server_.Stop();
  LoginTest::TearDown();
}

// An ASSERT in here returns only from this helper, so a test that must not go on after a failed
// login has to check HasFatalFailure itself.
void ImLoopbackFixture::LogInWithCachedRoute(const std::string& user) {
  ASSERT_TRUE(app_->SetAccount(user));
  ASSERT_TRUE(core::stn::setAuthInfo(user, server_.TokenFor(user)));
  core::stn::UserServerAddress route;
  route.host = "127.0.0.1";
  route.longPort = server_.long_port();
  route.shortPort = server_.short_port();
  // The route is stored before Connect so that it is already cached when the connection starts.
  ASSERT_TRUE(core::stn::DB2::Instance()->UpdateUserServerAddress(user, route));
  core::stn::Connect("127.0.0.1", server_.short_port());
}

bool ImLoopbackFixture::WaitForCaughtUp() {
  return WaitUntil(
      [] { return core::stn::GetConnectionStatus() == core::stn::kConnectionStatusReceiving; });
}

std::string ImLoopbackFixture::Describe() {
  std::string out;
  for (const im::ImRequest& r : server_.requests()) {
    out += "\n kind " + std::to_string(r.kind) + " connection " + std::to_string(r.connection) +
           " user " + r.user + " topic " + r.topic + " answer " + std::to_string(r.answer) +
           " readable " + std::to_string(r.readable) + " bytes " + std::to_string(r.payload.size());
  }
  return out + "\n status " + std::to_string(core::stn::GetConnectionStatus());
}

}  // namespace qtest
