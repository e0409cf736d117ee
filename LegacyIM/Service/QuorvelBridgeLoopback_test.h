// For the bridge's tests over the real core against the IM test server on
// loopback: a fresh app root with the same device id in every test (the core
// encodes the client id once per process), the server's message topics, the
// shared network service pointed at the server, and a main queue the test
// runs while it waits.
#ifndef LEGACYIM_SERVICE_QUORVELBRIDGELOOPBACK_TEST_H_
#define LEGACYIM_SERVICE_QUORVELBRIDGELOOPBACK_TEST_H_

#include <filesystem>
#include <functional>
#include <optional>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelContentClasses.h"
#include "core/stn/stn_logic.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/im_server/im_message_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace qtest {

class BridgeLoopbackTest : public ImLoopbackFixture {
 protected:
  void SetUp() override {
    ImLoopbackFixture::SetUp();
    home_.emplace("QUORVEL_HOME", dir_->path());
    const std::string preferences = dir_->path() + "/Library/Preferences";
    std::filesystem::create_directories(preferences);
    ASSERT_TRUE(WriteFileText(preferences + "/identifier-for-vendor",
                              "6F9619FF-8B86-4011-B42D-00C04FC964FF\n"));
    for (const auto& c : QuorvelRegisteredContentClasses()) {
      QuorvelIMService::sharedQuorvelIMService().registerMessageContent(c);
    }
    network().setServerAddress("127.0.0.1", server_.short_port());
  }
  void TearDown() override {
    if (network().isLoggedIn()) network().disconnect(true);
    WaitUntil([] { return core::stn::PendingTaskCount() == 0; });
    main_.RunUntilIdle();
    QuorvelNetworkService::releaseEventAdapters();
    ImLoopbackFixture::TearDown();
    home_.reset();
  }

  static QuorvelNetworkService& network() { return QuorvelNetworkService::sharedInstance(); }
  // Runs the main queue until |ready|.
  bool MainQueueUntil(const std::function<bool()>& ready) {
    return WaitUntil([&] {
      main_.RunUntilIdle();
      return ready();
    });
  }
  // Logs alice in through the network service and waits until she is caught
  // up and no task of the login is out.
  void LogIn() {
    ASSERT_TRUE(network().connect(kAlice.id, server_.TokenFor(kAlice.id)));
    ASSERT_TRUE(MainQueueUntil([] { return network().currentConnectionStatus() == 1; }))
        << Describe();
    ASSERT_TRUE(WaitUntil([] { return core::stn::PendingTaskCount() == 0; }));
  }
  // Waits until the core holds no task, then runs the main queue.
  void Settle() {
    ASSERT_TRUE(WaitUntil([] { return core::stn::PendingTaskCount() == 0; }));
    main_.RunUntilIdle();
  }

  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  std::optional<ScopedEnv> home_;
  im::ImMessageService messages_{server_};
};

}  // namespace qtest

#endif  // LEGACYIM_SERVICE_QUORVELBRIDGELOOPBACK_TEST_H_
