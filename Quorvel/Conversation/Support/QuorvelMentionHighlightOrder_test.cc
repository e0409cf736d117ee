/*
 * Checks the search order of mention texts and the equality rule of their targets, which the order
 * test itself uses to compare results.
 */
#include "Quorvel/Conversation/Support/QuorvelMentionHighlightOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drops the targets, so that a wrong order shows up as a plain list of texts.
std::vector<std::string> Texts(const std::vector<QuorvelMentionToken>& tokens) {
  std::vector<std::string> texts;
  for (const auto& token : tokens) texts.push_back(token.first);
  return texts;
}

TEST(MentionHighlightOrder, LongestFirstInUTF16UnitsAndStable) {
  // Bytes would order these differently: "@张三丰" is 10 bytes but 4 units,
  // "@abcde" 6 bytes and 6 units; "@😀" (a surrogate pair), "@张三" and "@ab"
  // are all 3 units and keep their order.
  const std::vector<QuorvelMentionToken> tokens = {
      {"@张三", QuorvelMentionTarget::user("u1")},
      {"@张三丰", QuorvelMentionTarget::user("u2")},
      {"@😀", QuorvelMentionTarget::user("u3")},
      {"@ab", QuorvelMentionTarget::user("u4")},
      {"@所有人", QuorvelMentionTarget::allMembers()},
      {"@abcde", QuorvelMentionTarget::user("u5")},
      {"@", QuorvelMentionTarget::user("u6")},
  };
  // In the given order the lengths are 3, 4, 3, 3, 4, 6 and 1 units, so the groups come out as 6,
  // 4, 3 and 1.
  const auto ordered = mentionHighlightOrder(tokens);
  EXPECT_EQ(Texts(ordered),
            (std::vector<std::string>{"@abcde", "@张三丰", "@所有人", "@张三", "@😀", "@ab", "@"}));
  // The targets travel with their texts.
  EXPECT_EQ(ordered[1].second, QuorvelMentionTarget::user("u2"));
  EXPECT_EQ(ordered[2].second, QuorvelMentionTarget::allMembers());
  EXPECT_TRUE(mentionHighlightOrder({}).empty());
}

TEST(MentionTarget, AllMembersEqualEachOtherUsersByTheirIds) {
  EXPECT_EQ(QuorvelMentionTarget::allMembers(), QuorvelMentionTarget::allMembers());
  EXPECT_EQ(QuorvelMentionTarget::user("a"), QuorvelMentionTarget::user("a"));
  EXPECT_NE(QuorvelMentionTarget::user("a"), QuorvelMentionTarget::user("b"));
  // The kind decides before the id: a user with an empty id is still not everybody.
  EXPECT_NE(QuorvelMentionTarget::user(""), QuorvelMentionTarget::allMembers());
  QuorvelMentionTarget odd = QuorvelMentionTarget::allMembers();
  // An id on an all-members target is ignored by the comparison.
  odd.userId = "left over";
  EXPECT_EQ(odd, QuorvelMentionTarget::allMembers());
}

}  // namespace
