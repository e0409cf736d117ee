/*
 * Exercises the session store's contact calls against recorded fakes of the IM service and the
 * bridge. A test makes a call on the store, finds it in a log, answers it with succeed or fail,
 * and calls run() so that the queued tasks hand the result to the completion. What is checked
 * before run() therefore happened synchronously, and what is checked after it came through a task.
 * Outcome collects the completions, while contactIds() shows the list as the store holds it.
 */
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using Result = QuorvelIMResult<QuorvelNothing>;

// The completion captures this, so an Outcome has to stay in place until its last answer has been
// delivered. An empty failure means either success or no answer yet, and calls tells the two
// apart.
struct Outcome {
  int calls = 0;
  std::optional<int64_t> failure;
  QuorvelStoreCompletion completion() {
    return [this](Result r) {
      ++calls;
      failure = r.ok() ? std::nullopt : std::optional<int64_t>(r.error->code);
    };
  }
};

QuorvelContactItem Contact(const std::string& id) {
  QuorvelContactItem contact;
  contact.userId = id;
  contact.displayName = id;
  return contact;
}

class ContactsTest : public StoreOnVirtualClockTest {
 protected:
  // Signing in may post state changes of its own. Counting restarts after it, so a test that
  // expects one post sees only the post of the call it makes.
  ContactsTest() {
    signIn("me");
    deps_.bridge->currentUser = "me";
    posts_ = 0;
  }
  // Keeps the store's order, so comparisons with a list of ids check the order as well as the
  // members.
  std::vector<std::string> contactIds() {
    std::vector<std::string> ids;
    for (const QuorvelContactItem& c : store().contacts.get()) ids.push_back(c.userId);
    return ids;
  }
};

TEST_F(ContactsTest, DeleteFriendIsShownAtOnceAndUndoneWhenRefused) {
  // The store's list is what is shown, the bridge's is what a reload brings. Both start as a, b so
  // that the undo can be told from the deletion.
  deps_.bridge->contacts = {Contact("a"), Contact("b")};
  store().contacts.set({Contact("a"), Contact("b")});
  Outcome refused;
  // The blanks matter: b leaves the list although " b " was passed, so the store matches by the
  // trimmed id, while the IM service gets the id untouched.
  store().deleteFriend(" b ", refused.completion());
  EXPECT_EQ(contactIds(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(posts_, 1);
  ASSERT_NE(deps_.im.log.last("deleteFriend"), nullptr);
  EXPECT_EQ(deps_.im.log.last("deleteFriend")->arg<std::string>(0), " b ") << "as given";
  // The bridge still lists b at this point, so the reload after the refusal gives a, b again and
  // no id stays behind in deletedFriendUserIds.
  deps_.im.log.last("deleteFriend")->fail(8);
  run();
  EXPECT_EQ(refused.failure, std::optional<int64_t>(8));
  EXPECT_TRUE(store().deletedFriendUserIds.get().empty());
  EXPECT_EQ(contactIds(), (std::vector<std::string>{"a", "b"})) << "the reload brings it back";

  Outcome done;
  store().deleteFriend("b", done.completion());
  // Set before the success is delivered, since the refresh that follows reads the bridge's list
  // and would otherwise show b again.
  deps_.bridge->contacts = {Contact("a")};
  deps_.im.log.last("deleteFriend")->succeed({});
  run();
  EXPECT_FALSE(done.failure);
  RecordedCall* removed = deps_.bridge->log.last("removeConversation");
  ASSERT_NE(removed, nullptr);
  // The id joins conversation type and target with a colon: type 0 and target b give "0:b".
  EXPECT_EQ(removed->arg<QuorvelConversationItem>(0).id(), "0:b");
  EXPECT_TRUE(removed->arg<bool>(1));
  ASSERT_NE(deps_.bridge->log.last("loadContacts"), nullptr);
  EXPECT_TRUE(deps_.bridge->log.last("loadContacts")->arg<bool>(0)) << "friend data refreshed";
  EXPECT_EQ(contactIds(), (std::vector<std::string>{"a"}));
}

TEST_F(ContactsTest, AliasOverridesAreSetAndClearedByTrimmedId) {
  Outcome set, cleared;
  // Both arguments are trimmed for the override: " u2 " and " Bob " are kept as "u2" with "Bob".
  store().setFriendAlias(" u2 ", " Bob ", set.completion());
  deps_.im.log.last("setFriend")->succeed({});
  run();
  EXPECT_EQ(store().friendAliasOverrides.get().at("u2"), "Bob");
  EXPECT_EQ(set.calls, 1);
  // An alias of blanks trims to nothing and counts as clearing. The override goes, and the id
  // enters clearedFriendAliasUserIds, so a cleared alias differs from one that was never set.
  store().setFriendAlias("u2", "   ", cleared.completion());
  deps_.im.log.last("setFriend")->succeed({});
  run();
  EXPECT_EQ(store().friendAliasOverrides.get().count("u2"), 0u);
  EXPECT_EQ(store().clearedFriendAliasUserIds.get().count("u2"), 1u);
}

TEST_F(ContactsTest, BlackListQueryAndChange) {
  store().blockedUserIds.set({"u1"});
  EXPECT_TRUE(store().isUserBlocked("u1"));
  // Emptied so that the count below covers the untrimmed query alone.
  deps_.im.log.clear();
  EXPECT_FALSE(store().isUserBlocked(" u1 "));
  EXPECT_EQ(deps_.im.log.count("isBlackListed"), 1u) << "an untrimmed id asks the IM service";

  // The bridge lists only u1 even after the change succeeds. That u2 appears in the store's list
  // is thus owed to the override kept under its trimmed id.
  deps_.bridge->blockedUserIds = {"u1"};
  Outcome outcome;
  store().setUserBlocked(" u2 ", true, outcome.completion());
  deps_.im.log.last("setBlackList")->succeed({});
  run();
  EXPECT_TRUE(store().blockedUserOverrides.get().at("u2"));
  EXPECT_EQ(store().blockedUserIds.get(), (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ContactsTest, RequestAnswersAreKeptAsPassedAndReadingClearsTheCount) {
  Outcome outcome;
  store().respondToFriendRequest(" u3 ", false, outcome.completion());
  deps_.im.log.last("handleFriendRequest")->succeed({});
  run();
  // A refusal is kept as status 2. The key keeps its blanks, unlike the alias and block calls
  // above, which trim theirs, so a lookup needs the id exactly as passed.
  EXPECT_EQ(store().pendingFriendRequestStatuses.get().at(" u3 "), 2);

  // The count is set on both sides, and posts_ starts over because the answered request may have
  // posted. No run() follows markFriendRequestsRead: the count, the IM call and the single post
  // are all expected before it returns.
  deps_.im.unreadFriendRequestStatus = 4;
  store().friendRequestUnreadCount.set(4);
  posts_ = 0;
  store().markFriendRequestsRead();
  EXPECT_EQ(store().friendRequestUnreadCount.get(), 0);
  EXPECT_EQ(deps_.im.log.count("clearUnreadFriendRequestStatus"), 1u);
  EXPECT_EQ(posts_, 1);
}

TEST_F(ContactsTest, CompletionsWaitForATaskAndStopWithTheStore) {
  // With no IM service there is nothing to wait for, yet the failure -1 still arrives through a
  // task, so callers need not expect their completion to run inside the call.
  deps_.bridge->im = nullptr;
  Outcome noIM;
  store().sendFriendRequest("u1", "hi", noIM.completion());
  EXPECT_EQ(noIM.calls, 0) << "never synchronous";
  run();
  EXPECT_EQ(noIM.failure, std::optional<int64_t>(-1));

  deps_.bridge->im = &deps_.im;
  Outcome gone;
  store().sendFriendRequest("u1", "hi", gone.completion());
  // The store goes before the IM service answers. The recorded call lives in the fake's log and
  // can still be answered, but the completion stays uncalled.
  store_.reset();
  run();
  deps_.im.log.last("sendFriendRequest")->succeed({});
  run();
  EXPECT_EQ(gone.calls, 0);
}

TEST_F(ContactsTest, SearchTrimsTheKeywordAndSkipsBlankOnes) {
  // The outer optional tells "not answered" from "answered with an empty list", which the blank
  // search below relies on.
  std::optional<QuorvelIMResult<std::vector<QuorvelUserSearchItem>>> found;
  auto keep = [&](QuorvelIMResult<std::vector<QuorvelUserSearchItem>> r) { found = r; };
  // Trims to nothing, so the search succeeds with an empty list and never reaches the IM service.
  store().searchUsers(" \n ", 1, 0, keep);
  run();
  ASSERT_TRUE(found && found->ok());
  EXPECT_TRUE(found->value->empty());
  EXPECT_EQ(deps_.im.log.count("searchUser"), 0u);

  found.reset();
  store().searchUsers(" ann ", 1, 0, keep);
  RecordedCall* call = deps_.im.log.last("searchUser");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(0), "ann");
  auto ann = std::make_shared<QuorvelUserInfo>();
  ann->userId = "ann";
  call->succeed(std::vector<std::shared_ptr<QuorvelUserInfo>>{ann});
  // Here the IM service has answered before the store goes, and only the delivery is outstanding.
  // That order differs from the friend request test, where the answer comes after the store has
  // gone.
  store_.reset();
  run();
  ASSERT_TRUE(found && found->ok()) << "answered also once the store is gone";
  ASSERT_EQ(found->value->size(), 1u);
  EXPECT_EQ(found->value->at(0).userId, "ann");
}

TEST_F(ContactsTest, DisplayNameOfBlanksFailsWithoutIMCall) {
  // The bridge trims and refuses; the store hands the answer over in a task.
  Outcome outcome;
  store().updateMyDisplayName("   ", outcome.completion());
  deps_.bridge->log.last("updateMyDisplayName")->fail(-1);
  run();
  EXPECT_EQ(outcome.failure, std::optional<int64_t>(-1));
  EXPECT_EQ(deps_.im.log.count("modifyMyInfo"), 0u);
}

TEST_F(ContactsTest, AvatarUploadNamesTheFileAndHandsTheURLOn) {
  Outcome empty;
  // Empty image data fails with -1 before any upload is asked for.
  store().uploadMyAvatar("", {}, empty.completion());
  run();
  EXPECT_EQ(empty.failure, std::optional<int64_t>(-1));
  EXPECT_EQ(deps_.im.log.count("uploadMedia"), 0u);

  std::vector<double> fractions;
  Outcome outcome;
  // The second escape ends at the j, which is no hex digit; a letter from a to f in its place
  // would be read as part of the number.
  store().uploadMyAvatar(
      "\xFF\xD8jpeg", [&](double f) { fractions.push_back(f); }, outcome.completion());
  RecordedCall* upload = deps_.im.log.last("uploadMedia");
  ASSERT_NE(upload, nullptr);
  // The name carries a fresh UUID in 8-4-4-4-12 hex digits, so only its shape can be checked.
  EXPECT_TRUE(std::regex_match(upload->arg<std::string>(0),
                               std::regex("quorvel-avatar-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-"
                                          "[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.jpg")))
      << upload->arg<std::string>(0);
  EXPECT_EQ(upload->arg<int32_t>(2), 5);
  // One of four parts sent is reported as the fraction 1 / 4 = 0.25, and only once the task has
  // run.
  deps_.im.lastProgress(1, 4);
  run();
  EXPECT_EQ(fractions, (std::vector<double>{0.25}));
  // A finished upload is only half the work: its URL goes straight to the bridge, without a run()
  // between, and the completion waits for that second answer. Hence 12, the code of the refused
  // profile change, is what the caller gets.
  upload->succeed(std::optional<std::string>("https://cdn.example.test/a.jpg"));
  RecordedCall* change = deps_.bridge->log.last("updateMyAvatar");
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->arg<std::string>(0), "https://cdn.example.test/a.jpg");
  change->fail(12);
  run();
  EXPECT_EQ(outcome.failure, std::optional<int64_t>(12)) << "the profile change's code";

  // A refused upload goes to the diagnosis under its own key.
  Outcome refused;
  store().uploadMyAvatar("\xFF\xD8jpeg", {}, refused.completion());
  deps_.im.log.last("uploadMedia")->fail(-100001);
  run();
  EXPECT_EQ(refused.failure, std::optional<int64_t>(-100001));
  RecordedCall* report = deps_.bridge->log.last("reportNetworkFailure");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->arg<std::string>(0), "upload_my_avatar");
  EXPECT_EQ(report->arg<std::string>(1), "Core avatar upload error=-100001");
}

}  // namespace
