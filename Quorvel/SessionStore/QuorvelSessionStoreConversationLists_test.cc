// The conversation and group lists brought up to date from what changed in
// the bridge's lists: a patched list is the one the whole lists would make.
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/session_store/session_store_harness.h"

namespace {

// Drives refreshes of the lists by editing the fake bridge's rows and then letting a message
// arrive. The log tells whether the store asked for changes or for everything.
class ConversationListsTest : public SessionStoreHarness {
 protected:
  // The three timestamps differ, so the order by time is never a tie. The login is written
  // straight into its field, without the sign-in's other effects.
  ConversationListsTest() {
    bridge().givesChanges = true;
    bridge().conversations = {Row(0, "peer", "Peer", 100), Row(1, "g1", "Team", 200),
                              Row(0, "carol", "carol", 300)};
    bridge().displayNames = {{"carol", "Carol"}, {"dave", "Dave"}, {"peer", "Peer"}};
    store().loginSession.set(QuorvelLoginSession{"me", "tok", false, "h", 1, std::nullopt});
  }

  static QuorvelConversationItem Row(int64_t type, const std::string& target,
                                     const std::string& title, int64_t timestamp) {
    QuorvelConversationItem row = Conversation(type, target, title);
    row.timestamp = timestamp;
    return row;
  }
  // The reference points into the bridge's vector, so use it at once: adding or erasing a row may
  // invalidate it. An unknown target fails the test and yields the first row, which needs a list
  // that isn't empty.
  QuorvelConversationItem& bridgeRow(const std::string& target) {
    for (QuorvelConversationItem& row : bridge().conversations) {
      if (row.targetId == target) return row;
    }
    ADD_FAILURE() << "no row " << target;
    return bridge().conversations.front();
  }
  // The message only sets off the refresh; what the rows contain is up to the test. Each arrival
  // takes a new time so that no two messages are alike.
  void arrive() {
    ++time_;
    bridge().onMessagesReceived({Received(0, "peer", time_, time_)});
    run();
  }
  // Whether the last refresh was given what changed since the list the
  // store holds, rather than the whole list.
  bool patched(const char* read) {
    // A read that was never logged counts as not patched.
    const auto call = bridge().log.last(read);
    return call && call->arg<bool>(1);
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const QuorvelConversationItem& row : store().conversations.get()) out.push_back(row.title);
    return out;
  }

  int64_t time_ = 1000;
};

TEST_F(ConversationListsTest, APatchedListIsTheOneTheWholeListsMake) {
  QuorvelSessionStore& s = store();
  // Gives the store a list to patch; before it there is nothing that changes could be applied to.
  arrive();
  ASSERT_FALSE(patched("loadConversationChanges")) << "the first list is read whole";
  struct Step {
    const char* change;
    std::function<void()> make;
    bool patched;
  };
  // The steps build on each other, so their order counts: dave must be added before his alias and
  // unread count, and the pending group comes last because it is never removed and keeps every
  // later read whole. Patching is expected when only the bridge's rows changed. Names, aliases and
  // pending groups come from the store's side, where the bridge's changes say nothing of them.
  const std::vector<Step> steps = {
      {"a message moves a row to the top",
       [&] {
         // 400 passes carol's 300, the newest until now.
         bridgeRow("peer").timestamp = 400;
         bridgeRow("peer").preview = "hi";
       },
       true},
      {"a new conversation", [&] { bridge().conversations.push_back(Row(0, "dave", "", 500)); },
       true},
      {"a conversation leaves", [&] { std::erase_if(bridge().conversations, [](const auto& row) {
                                        return row.targetId == "carol";
                                      }); },
       true},
      {"a group renamed and pinned",
       [&] {
         bridgeRow("g1").title = "Team 2";
         bridgeRow("g1").isTop = true;
       },
       true},
      {"nothing", [] {}, true},
      {"a contact's name", [&] { s.contacts.set({Contact("peer", "Peer Friend")}); }, false},
      {"an alias", [&] { s.friendAliasOverrides.set({{"dave", "D"}}); }, false},
      {"an unread count after those", [&] { bridgeRow("dave").unreadCount = 2; }, true},
      {"the list written elsewhere", [&] { s.conversations.set({}); }, false},
      {"the bridge's list read whole in between", [&] { bridge().loadConversations(); }, false},
      {"a pending created group",
       [&] { s.pendingCreatedGroupConversations.set({{"1:g9", Row(1, "g9", "New", 0)}}); },
       false},
      {"a message while it is pending", [&] { bridgeRow("peer").timestamp = 600; }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    arrive();
    EXPECT_EQ(patched("loadConversationChanges"), step.patched);
    // Copies, taken before both fields are emptied, so that the lists made by this step can be
    // compared with those made whole from the same rows. The whole lists also serve as the base
    // the next step patches.
    const std::vector<QuorvelConversationItem> conversations = s.conversations.get();
    const std::vector<QuorvelConversationItem> groups = s.groupChats.get();
    // Written elsewhere, both lists are made whole from the bridge's.
    s.conversations.set({});
    s.groupChats.set({});
    arrive();
    ASSERT_FALSE(patched("loadConversationChanges"));
    ASSERT_FALSE(patched("loadGroupConversationChanges"));
    EXPECT_EQ(conversations, s.conversations.get());
    EXPECT_EQ(groups, s.groupChats.get());
  }
  // The pinned group leads although its time is only 200. Then come peer at 600 under the
  // contact's name, dave at 500 under his alias, and the pending group at 0. Carol left in the
  // third step.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Team 2", "Peer Friend", "D", "New"}));
}

// An arrival that changes no row of either list wakes no observer of them
// and posts no state change; one that does posts once.
TEST_F(ConversationListsTest, AnUnchangedPatchWritesNothing) {
  QuorvelSessionStore& s = store();
  arrive();
  // Counted after the first arrival, whose whole read does write the lists.
  const size_t posted = stateChanges();
  deps_.registrar.clear();
  arrive();
  ASSERT_TRUE(patched("loadConversationChanges"));
  EXPECT_TRUE(deps_.registrar.changedFields().empty())
      << ::testing::PrintToString(deps_.registrar.changedFields());
  EXPECT_EQ(stateChanges(), posted);

  // Carol's row is a conversation of type 0, so the group list stays as it was and only one field
  // may be reported.
  bridgeRow("carol").preview = "new";
  arrive();
  ASSERT_TRUE(patched("loadConversationChanges"));
  EXPECT_EQ(deps_.registrar.changedFields(), (std::vector<std::string>{"conversations"}));
  EXPECT_EQ(stateChanges(), posted + 1);
  (void)s;
}

}  // namespace
