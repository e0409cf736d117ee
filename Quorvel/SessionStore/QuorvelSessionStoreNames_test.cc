/*
 * Checks how text is split into characters and which name is shown for a user id. The display
 * tests fill the store's contacts, aliases and session along with a fake bridge and IM service,
 * then compare what displayNameForUser returns. State set early in a test is reused by its later
 * expectations, so their order matters: a call count, for instance, is read before another lookup
 * can raise it.
 */
#include <string>

#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/session_store_harness.h"

namespace {

using DisplayNameTest = SessionStoreHarness;

QuorvelLoginSession SessionOf(const std::string& userId) {
  return QuorvelLoginSession{userId, "tok", false, "im.example.test", 1883, std::nullopt};
}

// Either name may be absent, which the lookup treats the same as a blank one.
std::shared_ptr<QuorvelUserInfo> UserNamed(std::optional<std::string> nickname,
                                           std::optional<std::string> username) {
  auto user = std::make_shared<QuorvelUserInfo>();
  user->nickname = std::move(nickname);
  user->username = std::move(username);
  return user;
}

TEST(LocalizedTextTest, CountsUserPerceivedCharactersNotBytesOrCodePoints) {
  EXPECT_EQ(QuorvelGraphemeBoundaries("").size(), 1u);
  EXPECT_EQ(QuorvelGraphemeBoundaries("abc").size(), 4u);
  // A family emoji (seven code points), a flag (two) and "é" written as e
  // plus a combining accent are one character each.
  const std::string text = "👨‍👩‍👧‍👦🇨🇳e\u0301张";
  const std::vector<size_t> boundaries = QuorvelGraphemeBoundaries(text);
  ASSERT_EQ(boundaries.size(), 5u);
  // Entries 2 and 3 enclose the third character, so the letter and its combining accent must come
  // out together.
  EXPECT_EQ(text.substr(boundaries[2], boundaries[3] - boundaries[2]), "e\u0301");
  EXPECT_EQ(boundaries.back(), text.size());
}

TEST_F(DisplayNameTest, FollowsTheFirstRuleThatMatches) {
  QuorvelSessionStore& s = store();
  bridge().displayNames = {{"friend", "Bridge Friend"}, {"cleared", "  Nick  "}};
  s.contacts.set({Contact("friend", "Zed"), Contact("same", "same"), Contact("cleared", "Old")});
  s.friendAliasOverrides.set({{"aliased", "Buddy"}});
  s.clearedFriendAliasUserIds.set({"cleared"});

  EXPECT_EQ(s.displayNameForUser(" \n\t"), "未命名联系人");
  EXPECT_EQ(s.displayNameForUser("  aliased "), "Buddy") << "looked up without the blanks";
  EXPECT_EQ(s.displayNameForUser("cleared"), "Nick") << "the bridge's name, not the contact's";
  EXPECT_EQ(s.displayNameForUser("friend"), "Zed");
  EXPECT_EQ(s.displayNameForUser("same"), "same") << "a name equal to the id falls through";
  // Of the lookups so far only "same" gets as far as this call: the blank id returns at once,
  // "aliased" and "friend" are settled in the store, and "cleared" uses userDisplayName.
  EXPECT_EQ(bridge().log.count("groupMemberDisplayName"), 1u);
  EXPECT_EQ(s.displayNameForUser("stranger"), "stranger");
}

TEST_F(DisplayNameTest, ShortensOnlyABareIdOfNineteenCharactersOrMore) {
  QuorvelSessionStore& s = store();
  const std::string id18 = "abcdefghijklmnopqr";
  const std::string id19 = "abcdefghijklmnopqrs";
  const std::string id26 = "abcdefghijklmnopqrstuvwxyz";
  const std::string wide = "张三李四王五赵六钱七孙八周九吴十郑一冯";  // 19 characters
  const std::string longName(30, 'n');
  s.contacts.set({Contact("named-user-with-a-long-id", longName)});
  // The entry exists but its text is empty, so the alias rule still decides and shortens the
  // 27-character id.
  s.friendAliasOverrides.set({{id26 + "x", ""}});

  EXPECT_EQ(s.displayNameForUser(id18), id18);
  EXPECT_EQ(s.displayNameForUser(id19), "abcdefgh…nopqrs");
  EXPECT_EQ(s.displayNameForUser(id26), "abcdefgh…uvwxyz");
  EXPECT_EQ(s.displayNameForUser(wide), "张三李四王五赵六…九吴十郑一冯") << "cut by characters";
  EXPECT_EQ(s.displayNameForUser("named-user-with-a-long-id"), longName);
  EXPECT_EQ(s.displayNameForUser(id26 + "x"), "abcdefgh…vwxyzx") << "an empty alias is the id";
}

TEST_F(DisplayNameTest, OwnAccountShowsItsNameOrItsWholeId) {
  QuorvelSessionStore& s = store();
  const std::string me = "my-own-account-id-0123456789";
  s.loginSession.set(SessionOf(me));
  // Both are needed: the session's user id selects the own-account rule, and the bridge's current
  // user is the one whose info is fetched.
  bridge().currentUser = me;

  EXPECT_EQ(s.displayNameForUser(me), me) << "no user info: the whole id, never shortened";
  deps_.im.users[me] = UserNamed("  你 ", "  Wang  ");
  EXPECT_EQ(s.displayNameForUser(me), "Wang") << "the bridge's own-user word is no name";
  deps_.im.users[me] = UserNamed(me, std::nullopt);
  EXPECT_EQ(s.displayNameForUser(me), me);
  deps_.im.users[me] = UserNamed(" Xiao Wang ", "Wang");
  EXPECT_EQ(s.displayNameForUser(me), "Xiao Wang");
  // Showing a name passes false for refresh, so drawing a screen does not request fresh user info.
  EXPECT_EQ(deps_.im.log.last("getUserInfo")->arg<bool>(1), false);

  bridge().im = nullptr;
  EXPECT_EQ(s.currentUserInfo(true), nullptr);
  // The service is put back so that the empty current user alone accounts for the next null.
  bridge().im = &deps_.im;
  bridge().currentUser.clear();
  EXPECT_EQ(s.currentUserInfo(true), nullptr);
}

}  // namespace
