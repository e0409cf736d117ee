// For the loaders' tests: a bridge without network service whose IM reads
// are a catalog of the test's own, on a main queue the test runs, with the
// current user set the way a session sets it.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGELOADERS_TEST_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGELOADERS_TEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_failure_capture.h"

namespace qtest {

class NativeIMBridgeLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { bridge_ = MakeBridge(nullptr); }
  void TearDown() override {
    bridge_.reset();
    main_.RunUntilIdle();
  }

  std::shared_ptr<QuorvelNativeIMBridge> MakeBridge(QuorvelIMService* im) {
    QuorvelNativeIMBridge::Services s;
    s.imService = im;
    s.diagnostics = std::make_shared<FakeFailureCapture>();
    s.notificationCenter = &center_;
    return QuorvelNativeIMBridge::create(std::move(s));
  }

  // The session's user, as connect sets it (the start itself fails here:
  // there is no network service).
  void SignIn(const std::string& userId) {
    QuorvelLoginSession session;
    session.userId = userId;
    session.imRouteHost = "127.0.0.1";
    session.imRoutePort = 1;
    bridge_->connect(session);
  }

  template <typename T>
  static std::string Describe(const QuorvelNativeIMBridge::LoadResult<T>& result) {
    if (result.error) return "failure " + std::to_string(result.error->code);
    return "success";
  }

  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  platform::foundation::NotificationCenter center_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
};

}  // namespace qtest

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGELOADERS_TEST_H_
