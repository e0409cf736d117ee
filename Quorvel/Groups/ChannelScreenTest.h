// The fixture of the channel and chatroom screen tests: a real store whose
// neighbours are the recording fakes, signed in as "u-1", a navigation
// stack on the toolkit's test driver, and the conversation and message
// search screens as plain stand-ins that remember what they were opened for.
#ifndef QUORVEL_GROUPS_CHANNELSCREENTEST_H_
#define QUORVEL_GROUPS_CHANNELSCREENTEST_H_

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Groups/ChannelScreens.h"
#include "Quorvel/Groups/QuorvelDetailCardCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/table_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

class ChannelScreenTest : public ::testing::Test {
 protected:
  // What a stand-in screen was opened for.
  struct Opened {
    std::string screen;  // "chat" or "messageSearch"
    QuorvelConversationItem conversation;
    std::optional<bool> channelIsOwned;
  };

  ChannelScreenTest() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    store_->loginSession.set(
        QuorvelLoginSession{"u-1", "tok", false, "im.example.test", 1883, std::nullopt});
    deps_.bridge->currentUser = "u-1";
    screens_.chat = [this](ChannelScreens::Store, const QuorvelConversationItem& conversation,
                           std::optional<bool> owned) {
      return standIn("chat", conversation, owned);
    };
    screens_.messageSearch = [this](ChannelScreens::Store,
                                    const QuorvelConversationItem& conversation) {
      return standIn("messageSearch", conversation, std::nullopt);
    };
  }
  ~ChannelScreenTest() override {
    deps_.dropPendingRequests();
    deps_.bridge->log.clear();
    driver_.pump();
  }

  // |screen| as the root of a navigation stack in the window.
  void show(std::shared_ptr<platform::uikit::UIViewController> screen) {
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(std::move(screen));
    driver_.show(navigation_);
    settle();
  }
  // Runs what is due and lets pushes and pops end; toasts, which stay
  // longer, are still on screen.
  void settle() {
    driver_.pump();
    driver_.advance(platform::uikit::UIViewController::kTransitionDuration);
    driver_.pump();
  }

  std::shared_ptr<platform::uikit::UIViewController> top() const {
    return navigation_->viewControllers().back();
  }
  // The card row at |section|, |index| of the table |identifier|, scrolled
  // into view; null when it shows none.
  std::shared_ptr<QuorvelDetailCardCell> cardRow(const std::string& identifier, int section,
                                                 int index) {
    driver_.scrollToRow(identifier, {section, index});
    auto table = std::dynamic_pointer_cast<platform::uikit::UITableView>(driver_.find(identifier));
    if (!table) return nullptr;
    return std::dynamic_pointer_cast<QuorvelDetailCardCell>(table->cellForRowAt({section, index}));
  }
  bool toasted(const std::string& text) const {
    const std::vector<std::string> toasts = driver_.toasts();
    return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
  }
  // The IM service's calls of |name| so far.
  size_t calls(const std::string& name) const { return deps_.im.log.count(name); }
  RecordedCall* lastCall(const std::string& name) { return deps_.im.log.last(name); }

  static QuorvelChannelItem Channel(const std::string& id, const std::string& name,
                                    bool owned = false, bool listened = false) {
    QuorvelChannelItem item;
    item.channelId = id;
    item.name = name;
    item.ownerUserId = owned ? "u-1" : "u-9";
    item.isOwned = owned;
    item.isListened = listened;
    return item;
  }

  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  ChannelScreens screens_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
  std::vector<Opened> opened_;

 private:
  ChannelScreens::Screen standIn(const std::string& name,
                                 const QuorvelConversationItem& conversation,
                                 std::optional<bool> owned) {
    opened_.push_back({name, conversation, owned});
    auto screen = std::make_shared<platform::uikit::UIViewController>();
    screen->setTitle(name + ":" + conversation.id());
    return screen;
  }
};

#endif  // QUORVEL_GROUPS_CHANNELSCREENTEST_H_
