// The network service over the real core, against the IM test server on
// loopback.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/application.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace {

class NetworkServiceLoopback : public qtest::ImLoopbackFixture {
 protected:
  void SetUp() override {
    qtest::ImLoopbackFixture::SetUp();
    home_.emplace("QUORVEL_HOME", dir_->path());
    app_.BecomeActive();
    service_ = QuorvelNetworkService::create(app_, center_);
  }
  void TearDown() override {
    if (service_->isLoggedIn()) service_->disconnect(true);
    main_.RunUntilIdle();
    QuorvelNetworkService::releaseEventAdapters();
    qtest::ImLoopbackFixture::TearDown();
    home_.reset();
  }
  // Runs the main queue until |ready|.
  bool MainQueueUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      main_.RunUntilIdle();
      return ready();
    });
  }

  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  platform::foundation::NotificationCenter center_;
  platform::foundation::Application app_{center_};
  std::optional<qtest::ScopedEnv> home_;
  std::shared_ptr<QuorvelNetworkService> service_;
};

TEST_F(NetworkServiceLoopback, ALoginReachesTheServerAndALogoutEndsTheSession) {
  service_->setServerAddress("127.0.0.1", server_.short_port());
  ASSERT_TRUE(service_->connect(qtest::kAlice.id, server_.TokenFor(qtest::kAlice.id)));
  ASSERT_TRUE(MainQueueUntil([&] { return service_->currentConnectionStatus() == 1; }))
      << Describe();
  EXPECT_TRUE(core::stn::DB2::Instance()->IsOpened());
  // No pull of the login is still out at the logout.
  ASSERT_TRUE(qtest::WaitUntil([] { return core::stn::PendingTaskCount() == 0; }));

  service_->disconnect(true);
  EXPECT_FALSE(service_->isLoggedIn());
  EXPECT_FALSE(core::stn::DB2::Instance()->IsOpened());
  EXPECT_EQ(service_->userId(), std::nullopt);
  ASSERT_TRUE(MainQueueUntil([&] { return service_->currentConnectionStatus() == -2; }));
}

}  // namespace
