// The contacts tab end to end: people log in against the dev server started
// with its seed, and the tab lists the friends the server keeps, found by
// their rows' identifiers.
#include <functional>
#include <string>
#include <vector>

#include "Quorvel/Contacts/QuorvelContactCell.h"
#include "tests/e2e/app_dev_server_session.h"
#include "tools/dev_server/dev_seed.h"

namespace {

// The people's sessions of this file. The bridge gathers the IM layer's
// change notices for 0.1 s of the main queue's clock before the store reloads
// its lists, so a wait for what such a notice brings moves that clock.
class ContactsDevServerSession : public AppDevServerSession {
 protected:
  using AppDevServerSession::AppDevServerSession;

  // As PumpUntil, with the main queue's clock moving too.
  bool AdvanceUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      driver_.advance(0.1);
      return ready();
    });
  }
};

class ContactsScreenDevServer : public ContactsDevServerSession {
 protected:
  ContactsScreenDevServer() : ContactsDevServerSession(/*seed=*/true) {}

  std::string SeededUser(int index) {
    const devserver::AppApiState state = server_->api().state();
    const devserver::DevAccount* account = state.FindByMobile(devserver::kSeedMobiles[index]);
    return account != nullptr ? account->user_id : std::string();
  }

  // Until the contacts tab shows a row for each of |userIds|.
  ::testing::AssertionResult ShowsContacts(const std::vector<std::string>& userIds) {
    if (!driver_.tap("tab.icon_contacts")) return ::testing::AssertionFailure() << "no tab";
    const bool shown = PumpUntil([&] {
      for (const std::string& id : userIds) {
        if (!driver_.exists("contacts.contact." + id)) return false;
      }
      return true;
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << store_->contacts.get().size() << " contacts, connection "
           << store_->connectionState.get() << ", error "
           << store_->errorMessage.get().value_or("");
  }
};

TEST_F(ContactsScreenDevServer, ASeededPersonSeesTheFriendsTheServerKeeps) {
  ASSERT_NO_FATAL_FAILURE(startAndLogIn(devserver::kSeedMobiles[0]));
  EXPECT_TRUE(ShowsContacts({SeededUser(1), SeededUser(2)}));
  EXPECT_FALSE(driver_.exists("contacts.contact." + SeededUser(0)));
  EXPECT_EQ(store_->contacts.get().size(), 2u);
  // A row stands on the id first; the name comes with the friend's profile,
  // which may land after the list was read: its notice reloads the list.
  const auto zhouName = [&] {
    auto zhou = std::dynamic_pointer_cast<QuorvelContactCell>(
        driver_.find("contacts.contact." + SeededUser(1)));
    return zhou ? zhou->nameLabel()->text() : std::string("no row");
  };
  EXPECT_TRUE(AdvanceUntil([&] { return zhouName() == "周航"; })) << zhouName();
  driver_.keepScreenshot("contacts_e2e_seeded_friends");
}

TEST_F(ContactsScreenDevServer, ANewcomerIsMadeTheSeededPeoplesFriend) {
  ASSERT_NO_FATAL_FAILURE(startAndLogIn("13900000001"));
  EXPECT_TRUE(ShowsContacts({SeededUser(0), SeededUser(1), SeededUser(2)}));
  EXPECT_EQ(store_->errorMessage.get(), std::nullopt);
}

// Without the seed: people who are no friends yet.
class FriendRequestsDevServer : public ContactsDevServerSession {
 protected:
  // Steps through the screens' animations between real-time waits.
  bool Settle() {
    driver_.advance(1);
    driver_.finishAnimations();
    driver_.pump();
    return true;
  }
  bool Toasted(const std::string& text) {
    for (const std::string& shown : driver_.toasts()) {
      if (shown == text) return true;
    }
    return false;
  }
};

TEST_F(FriendRequestsDevServer, APersonAddsAFriendByIdAndAcceptsARequest) {
  ASSERT_NO_FATAL_FAILURE(startAndLogIn("13900000021"));
  const std::string me = store_->loginSession.get()->userId;
  const std::string bob = server_->api().AddAccount("13900000022");
  const std::string cat = server_->api().AddAccount("13900000023");
  ASSERT_TRUE(PumpUntil([&] { return store_->connectionState.get() == "正常连接"; }));

  // By id: the contacts tab, the add-friend screen, the profile, the send.
  ASSERT_TRUE(driver_.tap("tab.icon_contacts"));
  ASSERT_TRUE(driver_.tap("contacts.addFriendButton"));
  Settle();
  ASSERT_TRUE(driver_.typeText("addFriendUserIdField", bob));
  ASSERT_TRUE(driver_.tap("addFriendSendButton"));
  ASSERT_TRUE(PumpUntil([&] { return driver_.exists("addFriendProfileSendButton"); }))
      << (driver_.toasts().empty() ? "" : driver_.toasts().back());
  Settle();
  ASSERT_TRUE(driver_.tap("addFriendProfileSendButton"));
  ASSERT_TRUE(PumpUntil([&] { return Toasted("好友申请已发送"); }));
  EXPECT_TRUE(server_->dev_im().Update([&](devserver::DevImState& state) {
    const devserver::DevFriendRequest* sent = state.FindRequest(me, bob);
    return sent != nullptr && sent->status == devserver::kRequestPending;
  }));
  Settle();

  // Another person asks the user; the request reaches the open screen.
  ASSERT_TRUE(driver_.tap("contacts.friendRequestsButton"));
  Settle();
  const int64_t version = server_->dev_im().Update([&](devserver::DevImState& state) {
    const int64_t v = state.NextVersion(server_->dev_im().Now());
    state.requests.push_back(
        devserver::DevFriendRequest{cat, me, "我是陈", devserver::kRequestPending, true, false, v});
    return v;
  });
  server_->dev_im().AnnounceFriendRequests(me, version, -1);
  const std::string accept = "friendRequest.accept." + cat;
  ASSERT_TRUE(AdvanceUntil([&] { return driver_.exists(accept); }))
      << store_->friendRequests.get().size() << " requests";
  driver_.keepScreenshot("friend_requests_e2e");
  ASSERT_TRUE(driver_.tap(accept));
  ASSERT_TRUE(PumpUntil([&] { return Toasted("已接受好友申请"); }));
  EXPECT_FALSE(driver_.exists(accept));
  ASSERT_TRUE(AdvanceUntil([&] {
    for (const QuorvelContactItem& contact : store_->contacts.get()) {
      if (contact.userId == cat) return true;
    }
    return false;
  })) << "the new friend reaches the contacts";
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
