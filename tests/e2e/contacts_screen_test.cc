// The contacts tab end to end: people log in against the dev server started
// with its seed, and the tab lists the friends the server keeps, found by
// their rows' identifiers.
#include <string>
#include <vector>

#include "Quorvel/Contacts/QuorvelContactCell.h"
#include "tests/e2e/app_dev_server_session.h"
#include "tools/dev_server/dev_seed.h"

namespace {

class ContactsScreenDevServerThreads : public AppDevServerSession {
 protected:
  ContactsScreenDevServerThreads() : AppDevServerSession(/*seed=*/true) {}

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

TEST_F(ContactsScreenDevServerThreads, ASeededPersonSeesTheFriendsTheServerKeeps) {
  ASSERT_NO_FATAL_FAILURE(startAndLogIn(devserver::kSeedMobiles[0]));
  EXPECT_TRUE(ShowsContacts({SeededUser(1), SeededUser(2)}));
  EXPECT_FALSE(driver_.exists("contacts.contact." + SeededUser(0)));
  EXPECT_EQ(store_->contacts.get().size(), 2u);
  auto zhou = std::dynamic_pointer_cast<QuorvelContactCell>(
      driver_.find("contacts.contact." + SeededUser(1)));
  ASSERT_TRUE(zhou);
  EXPECT_EQ(zhou->nameLabel()->text(), "周航");
  driver_.keepScreenshot("contacts_e2e_seeded_friends");
}

TEST_F(ContactsScreenDevServerThreads, ANewcomerIsMadeTheSeededPeoplesFriend) {
  ASSERT_NO_FATAL_FAILURE(startAndLogIn("13900000001"));
  EXPECT_TRUE(ShowsContacts({SeededUser(0), SeededUser(1), SeededUser(2)}));
  EXPECT_EQ(store_->errorMessage.get(), std::nullopt);
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
