/*
 * Checks that the adapter hands out names, avatars and display rows as the bridge makes them. A
 * fake directory, set on the adapter's own bridge, supplies one user and one group alias, and the
 * expectations read them back through the adapter. The last step asks for a deletion on a bridge
 * without an IM service and records the answer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/fake_bridge_directory.h"
#include "tests/support/fake_failure_capture.h"

namespace {

TEST(NativeIMBridgeAdapterNames, NamesAndMessagesAreTheBridges) {
  platform::dispatch::RunLoop main;
  platform::dispatch::ScopedMainQueue main_scope(main);
  // The bridge is given a raw pointer to center, so center is declared before the adapter and
  // destroyed after it.
  platform::foundation::NotificationCenter center;
  QuorvelNativeIMBridge::Services s;
  s.diagnostics = std::make_shared<FakeFailureCapture>();
  s.notificationCenter = &center;
  QuorvelNativeIMBridgeAdapter adapter(QuorvelNativeIMBridge::create(std::move(s)));
  FakeBridgeDirectory dir;
  dir.users["bob"] = FakeBridgeDirectory::User("Bob", {}, {}, "https://cdn.example.test/bob");
  // The alias is keyed by user and group, so the lookup that names g1 gives Bobby while the plain
  // one stays Bob.
  dir.aliases[{"bob", "g1"}] = "Bobby";
  adapter.bridge()->setDirectory(dir.directory());

  EXPECT_EQ(adapter.userDisplayName(" bob "), "Bob");
  EXPECT_EQ(adapter.groupMemberDisplayName("bob", "g1"), "Bobby");
  EXPECT_EQ(adapter.userAvatarURL("bob"), "https://cdn.example.test/bob");

  auto m = std::make_shared<QuorvelMessage>();
  m->messageId = 3;
  m->fromUser = "bob";
  m->content = std::make_shared<QuorvelTextMessageContent>(std::string("hi"));
  const auto rows = adapter.makeDisplayMessages({m}, 0, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "message:3");
  EXPECT_EQ(rows[0].senderDisplayName, "Bob");

  // Without an IM service nothing is marked, and the store hears so.
  std::vector<std::pair<int64_t, bool>> results;
  adapter.markMessageDeleted(
      3, [&](int64_t code, bool failed) { results.emplace_back(code, failed); });
  EXPECT_EQ(results, (std::vector<std::pair<int64_t, bool>>{{-1, true}}));
}

}  // namespace
