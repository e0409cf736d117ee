// Identity, equality and hashing of the list rows and the other plain records.
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "Quorvel/Model/QuorvelSchedule.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelFriendRequestItem.h"
#include "Quorvel/NativeBridge/QuorvelNativeIMError.h"
#include "Quorvel/NativeBridge/QuorvelSearchPrivacyPolicy.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"

namespace {

// Pins the exact id texts, since rows of two lists are matched by them.
TEST(QuorvelListItems, Identities) {
  QuorvelConversationItem conversation;
  conversation.conversationType = 1;
  conversation.targetId = "g1";
  EXPECT_EQ(conversation.id(), "1:g1");

  // Filled by position: direction 1, target "u2", reason, status, read status, time 1700, name.
  // The id uses the first two and the time.
  QuorvelFriendRequestItem request{1, "u2", "hi", 0, 0, 1700, "Bo"};
  EXPECT_EQ(request.id(), "1:u2:1700");
  QuorvelFriendRequestItem later = request;
  later.timestamp = 1800;
  EXPECT_NE(later.id(), request.id());  // two requests to one user stay two rows

  EXPECT_EQ((QuorvelContactItem{"u1", "Ann", std::nullopt, "A", false}).id(), "u1");
  // The empty braces leave avatarURL absent, which is not the same as an empty string.
  EXPECT_EQ((QuorvelChannelItem{"c1", "News", {}, "", "u1", 0, 0, true, false}).id(), "c1");
  EXPECT_EQ((QuorvelChatroomItem{"r1", "Room", "", 0, 3, 0}).id(), "r1");
  EXPECT_EQ((QuorvelUserSearchItem{"u9", "", "", {}, false}).id(), "u9");
}

// Equal rows hash alike and collapse in a set; a change in the last field
// (the one a hash most easily forgets) keeps them apart.
template <class T>
void ExpectValueSemantics(const T& a, const T& changed) {
  // Uses the std::hash specialization of the record, the same one the unordered_set below picks up
  // by default.
  const std::hash<T> hash;
  T copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(hash(copy), hash(a));
  EXPECT_NE(changed, a);
  // Stricter than std::hash demands, as unequal values may collide; it is there to catch a field
  // missing from the hash list.
  EXPECT_NE(hash(changed), hash(a));
  // Three insertions leave two elements: copy is found equal to a and dropped, while changed goes
  // in. This needs hash and == to agree.
  std::unordered_set<T> set = {a, copy, changed};
  EXPECT_EQ(set.size(), 2u);
}

// For each record one field is changed on a copy, so the two rows differ in that field alone. A
// record that gains a field at its end should have the change moved to that field.
TEST(QuorvelListItems, EqualityCoversEveryField) {
  QuorvelConversationItem c{0, "u2", "Bo", "https://a", "hi", 5, 1, "", false, false};
  QuorvelConversationItem c2 = c;
  c2.isSilent = true;
  ExpectValueSemantics(c, c2);

  QuorvelContactItem k{"u1", "Ann", std::nullopt, "A", false};
  QuorvelContactItem k2 = k;
  k2.isRobot = true;
  ExpectValueSemantics(k, k2);

  QuorvelFriendRequestItem r{1, "u2", "hi", 0, 0, 1700, "Bo"};
  QuorvelFriendRequestItem r2 = r;
  r2.displayName = "Bob";
  ExpectValueSemantics(r, r2);

  QuorvelChannelItem ch{"c1", "News", {}, "", "u1", 0, 0, true, false};
  QuorvelChannelItem ch2 = ch;
  ch2.isOwned = true;
  ExpectValueSemantics(ch, ch2);

  QuorvelChatroomItem room{"r1", "Room", "", 0, 3, 9};
  QuorvelChatroomItem room2 = room;
  // Goes from 9 to 10 while the room id stays "r1": an updated room is unequal to its older self.
  room2.updatedAt = 10;
  ExpectValueSemantics(room, room2);

  QuorvelUserSearchItem u{"u9", "N", "n", std::nullopt, false};
  QuorvelUserSearchItem u2 = u;
  u2.isFriend = true;
  ExpectValueSemantics(u, u2);

  QuorvelSchedule s{"s1", "Review", 100, std::nullopt, "", "note"};
  QuorvelSchedule s2 = s;
  // The end time goes from absent to 200, so this also covers an optional gaining a value.
  s2.endAt = 200;
  ExpectValueSemantics(s, s2);
}

// title() takes the trimmed nickname, then the trimmed username, then the trimmed user id, passing
// over a name that is empty or equal to the id. For ("u1", "u1", " ann\n") the nickname repeats
// the id, so the result is "ann".
TEST(QuorvelUserSearchItem, TitleSkipsNamesThatRepeatTheUserId) {
  struct Row {
    const char* userId;
    const char* nickname;
    const char* username;
    const char* title;
  };
  // In the rows with " u1 " the id is trimmed before it is compared, so the nickname "u1" counts
  // as a repeat.
  const Row rows[] = {
      {"u1", " Ann ", "ann", "Ann"}, {"u1", "u1", " ann\n", "ann"},
      {" u1 ", "u1", "", "u1"},      {" u1 ", "  ", "", "u1"},
      {"u1", "", "u1", "u1"},        {"u1", "U1", "", "U1"},  // exact comparison: case counts
  };
  for (const Row& row : rows) {
    QuorvelUserSearchItem item{row.userId, row.nickname, row.username, std::nullopt, false};
    EXPECT_EQ(item.title(), row.title) << row.userId << "/" << row.nickname << "/" << row.username;
  }
}

// The numbers are pinned one by one, so that reordering the enum cannot quietly change what a
// stored or received number means.
TEST(QuorvelSearchPrivacyPolicy, RawValues) {
  EXPECT_EQ(QuorvelSearchPrivacyPolicyFromRawValue(0),
            QuorvelSearchPrivacyPolicy::allowAllIdentifiers);
  EXPECT_EQ(QuorvelSearchPrivacyPolicyFromRawValue(1), QuorvelSearchPrivacyPolicy::hideMobile);
  EXPECT_EQ(QuorvelSearchPrivacyPolicyFromRawValue(2),
            QuorvelSearchPrivacyPolicy::hideAllIdentifiers);
  // 3 and -1 lie just outside the range 0 to 2. They give no value instead of the nearest policy.
  EXPECT_EQ(QuorvelSearchPrivacyPolicyFromRawValue(3), std::nullopt);
  EXPECT_EQ(QuorvelSearchPrivacyPolicyFromRawValue(-1), std::nullopt);
  // Takes each listed policy to its number and back, so the two conversions must be inverses.
  for (auto policy : kQuorvelSearchPrivacyPolicyAllCases) {
    EXPECT_EQ(QuorvelSearchPrivacyPolicyFromRawValue(QuorvelSearchPrivacyPolicyRawValue(policy)),
              policy);
  }
}

TEST(QuorvelNativeIMError, CarriesItsCode) {
  EXPECT_EQ(QuorvelNativeIMError::operationFailed(-100001).code, -100001);
  // A default-made error carries -1, so it equals an operation that failed with that code.
  EXPECT_EQ(QuorvelNativeIMError::operationFailed(-1), QuorvelNativeIMError{});
  EXPECT_NE(QuorvelNativeIMError::operationFailed(251), QuorvelNativeIMError::operationFailed(-1));
}

}  // namespace
