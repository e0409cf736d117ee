// The fixture of the discovery and stories screens' tests: a real session
// store on the recording fakes, its main queue the driver's virtual clock,
// and a navigation stack for the screen under test.
#ifndef QUORVEL_DISCOVERY_DISCOVERYSCREENTEST_H_
#define QUORVEL_DISCOVERY_DISCOVERYSCREENTEST_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

class DiscoveryScreenTest : public ::testing::Test {
 protected:
  DiscoveryScreenTest() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    // The screens listen on the default center.
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
  }
  ~DiscoveryScreenTest() override {
    deps_.dropPendingRequests();
    driver_.pump();
  }

  void show(std::shared_ptr<platform::uikit::UIViewController> screen) {
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(std::move(screen));
    driver_.show(navigation_);
    driver_.pump();
  }
  void signIn(const std::string& userId) {
    store_->loginSession.set(
        QuorvelLoginSession{userId, "tok", false, "im.example.test", 1883, std::nullopt});
    deps_.bridge->currentUser = userId;
  }
  // A store change as the store posts it, drawn.
  void storeChanged() {
    store_->postStateDidChange();
    driver_.pump();
  }
  bool logged(const std::string& fragment) const {
    for (const std::string& line : deps_.network.logLines) {
      if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  std::string navigationTitle() const { return driver_.text("navigationBarTitle"); }

  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
};

#endif  // QUORVEL_DISCOVERY_DISCOVERYSCREENTEST_H_
