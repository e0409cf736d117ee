// For the loaders' tests over the real IM service: a fresh encrypted store
// (account "alice"), the fake core below the service, a main queue the test
// runs, the names read from a fake directory, the store's server pulls
// recorded, and a helper that stores text messages the way the protocol does.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGESTORE_TEST_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGESTORE_TEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_bridge_directory.h"
#include "tests/support/fake_core/fake_core.h"
#include "tests/support/fake_failure_capture.h"

namespace qtest {

class NativeIMBridgeStoreLoaderTest : public core::stn::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    QuorvelNetworkService::sharedInstance().setUserId("alice");
    QuorvelNativeIMBridge::Services s;
    s.imService = &QuorvelIMService::sharedQuorvelIMService();
    s.diagnostics = std::make_shared<FakeFailureCapture>();
    s.notificationCenter = &center_;
    bridge_ = QuorvelNativeIMBridge::create(std::move(s));
    bridge_->setDirectory(dir_.directory());
    // The store's server pulls are written down instead of sent.
    core::stn::MessageDB::SocialRefreshHooks hooks;
    hooks.refreshUserInfo = [this](const core::stn::MessageDB::UserRefreshList& list) {
      for (const auto& [id, time] : list) pulls_.push_back("user " + id);
    };
    hooks.loadFriendFromRemote = [this] { pulls_.push_back("friends"); };
    hooks.syncFriendRequestUnreadStatus = [this](int64_t) { pulls_.push_back("requests read"); };
    core::stn::MessageDB::setSocialRefreshHooks(std::move(hooks));
  }
  void TearDown() override {
    bridge_.reset();
    main_.RunUntilIdle();
    core::stn::MessageDB::setSocialRefreshHooks({});
    QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
    StoreTest::TearDown();
  }

  std::shared_ptr<QuorvelNativeIMBridge> MakeBridgeWithoutService() {
    QuorvelNativeIMBridge::Services s;
    s.diagnostics = std::make_shared<FakeFailureCapture>();
    s.notificationCenter = &center_;
    return QuorvelNativeIMBridge::create(std::move(s));
  }

  // The session's user, as connect sets it (the start itself fails: there
  // is no network service).
  void SignIn(const std::string& userId) {
    QuorvelLoginSession session;
    session.userId = userId;
    session.imRouteHost = "127.0.0.1";
    session.imRoutePort = 1;
    bridge_->connect(session);
  }

  static bool PutSetting(int32_t scope, const std::string& key, const std::string& value) {
    core::stn::TUserSettingEntry entry;
    entry.scope = scope;
    entry.key = key;
    entry.value = value;
    return store().UpdateUserSettings({entry});
  }

  static core::stn::MessageDB& store() { return *core::stn::MessageDB::Instance(); }

  struct Row {
    int32_t type = 1;
    std::string target = "g1";
    int64_t time = 0;
    int32_t status = 6;
    int32_t direction = 1;
    std::string from = "bob";
    std::string text = "text";
    int64_t uid = 0;
    int32_t contentType = 1;
    std::string binary = {};
  };
  // Stores a message (text unless the row says otherwise), moves its
  // conversation to its time and returns its local id.
  static int64_t Put(const Row& row) {
    core::stn::TMessage m;
    m.conversationType = row.type;
    m.target = row.target;
    m.from = row.from;
    m.direction = row.direction;
    m.status = row.status;
    m.timestamp = row.time;
    m.messageUid = row.uid;
    m.content.type = row.contentType;
    m.content.searchableContent = row.text;
    m.content.binaryContent = row.binary;
    const int64_t id = store().InsertMessage(m);
    EXPECT_GT(id, 0);
    store().UpdateConversationTimestamp(row.type, row.target, 0, row.time);
    return id;
  }

  static QuorvelConversationItem Item(int64_t type, std::string target) {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = std::move(target);
    return item;
  }

  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue main_scope_{main_};
  platform::foundation::NotificationCenter center_;
  FakeCore core_;
  FakeBridgeDirectory dir_;
  std::shared_ptr<QuorvelNativeIMBridge> bridge_;
  std::vector<std::string> pulls_;
};

}  // namespace qtest

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELNATIVEIMBRIDGESTORE_TEST_H_
