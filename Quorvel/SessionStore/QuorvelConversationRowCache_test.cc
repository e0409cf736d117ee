/*
 * Tests that conversation lists kept by row caches stay equal to fresh reads from the bridge after
 * each change tried here. The fixture signs in a user, fills the store and compares four lists per
 * step: two taken straight from caches with rows(), and two the test holds itself and brings up to
 * date with changes(). Counters in the reader show whether a cache asked for whole lists or for
 * named conversations. The last test checks the same equality through the adapter.
 */
#include "Quorvel/SessionStore/QuorvelConversationRowCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridgeStore_test.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"
#include "tests/support/fake_bridge_directory.h"

namespace {

using Strings = std::vector<std::string>;

// The cached lists against whole reads of the real IM service and store.
class ConversationRowCacheTest : public qtest::NativeIMBridgeStoreLoaderTest {
 protected:
  // The rows get distinct times, 100 for bob, 200 for g1 and 300 for carol, so later steps can
  // place a message above or below a known one.
  void SetUp() override {
    NativeIMBridgeStoreLoaderTest::SetUp();
    store().RegisterMessageFlag(1, 3);
    dir_.me = "alice";
    SignIn("alice");
    dir_.GroupNamed("g1", "Team");
    dir_.users["bob"] = FakeBridgeDirectory::User("Bob");
    Put({.type = 0, .target = "bob", .time = 100, .status = 5});
    Put({.type = 1, .target = "g1", .time = 200, .status = 5});
    Put({.type = 0, .target = "carol", .time = 300, .status = 6});
  }

  // The conversations a cache read again by their rows alone.
  QuorvelConversationRowCache::Reader Counting(bool groups) {
    // Called without a value in `only`, the reader does a whole read and counts it. With one, it
    // notes each listed conversation as type:target, so group g1 gives "1:g1".
    return [this, groups](const auto& only) {
      if (only) {
        for (const auto& c : *only) {
          partReads_.push_back(std::to_string(c->conversationType) + ":" +
                               c->targetId.value_or(""));
        }
        return groups ? bridge_->loadGroupConversations(*only) : bridge_->loadConversations(*only);
      }
      ++wholeReads_;
      return groups ? bridge_->loadGroupConversations() : bridge_->loadConversations();
    };
  }

  // Both lists as the caches give them equal those of whole reads, and so
  // do lists patched with what changed as other caches give it.
  void ExpectWholeLists(const std::string& step) {
    // The expected side calls the bridge directly and so leaves the counters alone; only the reads
    // that all_ and groups_ ask for are counted.
    EXPECT_EQ(all_.rows(*bridge_, Counting(false)), bridge_->loadConversations()) << step;
    EXPECT_EQ(groups_.rows(*bridge_, Counting(true)), bridge_->loadGroupConversations()) << step;
    EXPECT_EQ(Patched(false), bridge_->loadConversations()) << step;
    EXPECT_EQ(Patched(true), bridge_->loadGroupConversations()) << step;
  }

  // Brings the test's own copy of a list up to date from what changes() reports since held.number.
  // Its reader does not count, so these reads never show in wholeReads_ or partReads_.
  const std::vector<QuorvelConversationItem>& Patched(bool groups) {
    Held& held = groups ? heldGroups_ : heldAll_;
    QuorvelConversationListChanges changes =
        held.cache.changes(*bridge_, [this, groups](const auto& only) {
          if (only) {
            return groups ? bridge_->loadGroupConversations(*only)
                          : bridge_->loadConversations(*only);
          }
          return groups ? bridge_->loadGroupConversations() : bridge_->loadConversations();
        }, held.number);
    // Changes fit only the list they were worked out from; applied to rows of another number they
    // would give a wrong list.
    EXPECT_EQ(changes.basedOn, held.number);
    if (changes.wholeList) {
      held.rows = std::move(*changes.wholeList);
    } else {
      ++patches_;
      ReplaceConversationRows(held.rows, changes.changedKeys, std::move(changes.changedRows));
    }
    // The number moves together with the rows, since the next call to changes() starts from it.
    held.number = changes.listNumber;
    return held.rows;
  }

  QuorvelConversationRowCache all_;
  QuorvelConversationRowCache groups_;
  // A list as a client of the cache would hold it: the rows and the number they belong to, with 0
  // passed before any list has been received.
  struct Held {
    QuorvelConversationRowCache cache;
    uint64_t number = 0;
    std::vector<QuorvelConversationItem> rows;
  };
  Held heldAll_;
  Held heldGroups_;
  int patches_ = 0;
  Strings partReads_;
  int wholeReads_ = 0;
};

TEST_F(ConversationRowCacheTest, EveryChangeGivesTheRowsOfAWholeRead) {
  ExpectWholeLists("first read");
  struct Step {
    const char* change;
    std::function<void()> make;
  };
  // Order matters, as each step works on what the earlier ones left: g2 must exist before it is
  // silenced or named. Bob's 400 passes carol's 300, while g1's 150 stays below its own 200.
  const std::vector<Step> steps = {
      {"a message moves a row to the top", [] { Put({.type = 0, .target = "bob", .time = 400}); }},
      {"an older message leaves the order",
       [] { Put({.type = 1, .target = "g1", .time = 150, .status = 5}); }},
      {"a message of a new conversation", [] { Put({.type = 1, .target = "g2", .time = 500}); }},
      {"a read time", [] { ASSERT_TRUE(PutSetting(7, "1-0-g1", "250")); }},
      {"unread statuses cleared", [] { store().ClearUnreadStatus(0, "bob", 0); }},
      {"pinned", [] { ASSERT_TRUE(PutSetting(3, "0-0-carol", "1")); }},
      {"silenced", [] { ASSERT_TRUE(PutSetting(1, "1-0-g2", "1")); }},
      {"a draft", [] { ASSERT_TRUE(store().UpdateConversationDraft(0, "bob", 0, "soon")); }},
      {"a conversation of another line",
       [] {
         core::stn::TMessage m;
         m.conversationType = 1;
         m.target = "g1";
         m.line = 1;
         m.from = "bob";
         m.direction = 1;
         m.timestamp = 600;
         m.content.type = 1;
         m.content.searchableContent = "elsewhere";
         store().InsertMessage(m);
         store().UpdateConversationTimestamp(1, "g1", 1, 600);
       }},
      {"a removed conversation", [] { store().RemoveConversation(0, "carol", 0, false); }},
      {"a group named in memory",
       [this] {
         // This step writes nothing through store(), so the caches have to notice a change made on
         // the bridge itself.
         bridge_->setGroupNamesById({{"g2", "Club"}});
       }},
      {"another user", [this] { SignIn("alice2"); }},
  };
  for (const Step& step : steps) {
    step.make();
    ExpectWholeLists(step.change);
  }
  // Without this the test could pass with whole lists alone and never run ReplaceConversationRows.
  EXPECT_GT(patches_, 0);
}

TEST_F(ConversationRowCacheTest, OnlyTheWrittenConversationsAreReadAgain) {
  ExpectWholeLists("first read");
  // One whole read each for all_ and groups_.
  ASSERT_EQ(wholeReads_, 2);
  ASSERT_TRUE(partReads_.empty());

  ExpectWholeLists("nothing written");
  EXPECT_EQ(wholeReads_, 2);
  EXPECT_TRUE(partReads_.empty());

  Put({.type = 1, .target = "g1", .time = 700, .status = 5});
  ExpectWholeLists("one message");
  EXPECT_EQ(wholeReads_, 2);
  // g1 is a row of both lists, so all_ and groups_ each read it again once.
  EXPECT_EQ(partReads_, (Strings{"1:g1", "1:g1"})) << "one row of each list";

  core::stn::TUserInfo user;
  user.userId = "bob";
  user.nickname = "Robert";
  store().InsertUserInfo(user);
  ExpectWholeLists("a user's info");
  // Both counted caches read everything once more: 2 + 2 = 4.
  EXPECT_EQ(wholeReads_, 4) << "a write of no one conversation reads the lists again";
}

TEST_F(ConversationRowCacheTest, TheAdaptersListsAreTheBridges) {
  QuorvelNativeIMBridgeAdapter adapter(bridge_);
  EXPECT_EQ(adapter.loadConversations(), bridge_->loadConversations());
  Put({.type = 0, .target = "carol", .time = 800, .status = 5});
  // The adapter already gave a list before this message, so an outdated answer would differ here.
  EXPECT_EQ(adapter.loadConversations(), bridge_->loadConversations());
  EXPECT_EQ(adapter.loadGroupConversations(), bridge_->loadGroupConversations());
}

}  // namespace
