#include "Quorvel/MessageViews/QuorvelMentionRanges.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::uikit::NSRange;
using Target = QuorvelMentionTarget;

std::vector<QuorvelMentionRange> Find(const std::string& text, int64_t type,
                                      const std::map<std::string, std::string>& names) {
  return QuorvelFindMentionRanges(text, QuorvelMentionCandidates(type, names));
}

TEST(MentionCandidates, AllMembersFirstThenNamesLongestFirst) {
  const auto candidates =
      QuorvelMentionCandidates(2, {{"u1", "张三"}, {"u2", "张三丰"}, {"u3", "Bo"}});
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0], (QuorvelMentionToken{"@所有人", Target::allMembers()}));
  EXPECT_EQ(candidates[1], (QuorvelMentionToken{"@张三丰", Target::user("u2")}));
  // Equally long: "@所有人" was first, then the map's order.
  EXPECT_EQ(candidates[2], (QuorvelMentionToken{"@张三", Target::user("u1")}));
  EXPECT_EQ(candidates[3], (QuorvelMentionToken{"@Bo", Target::user("u3")}));
  EXPECT_TRUE(QuorvelMentionCandidates(1, {}).empty());
}

TEST(MentionRanges, OnlyBetweenSeparatorsAndNeverOverlapping) {
  const std::map<std::string, std::string> names = {{"u1", "张三"}, {"u2", "张三丰"}};
  const struct {
    const char* text;
    int64_t type;
    std::vector<QuorvelMentionRange> ranges;
  } cases[] = {
      {"@所有人 今天下午开会", 2, {{{0, 4}, Target::allMembers()}}},
      {"@所有人 今天下午开会", 1, {}},
      // A letter right before or after: part of something else.
      {"hi@张三 你好", 1, {}},
      {"@张三好 你好", 1, {}},
      {"你好 @张三，明天见", 1, {{{3, 3}, Target::user("u1")}}},
      // The longer name wins where both match; the shorter stands alone elsewhere.
      {"@张三丰 和 @张三", 1, {{{0, 4}, Target::user("u2")}, {{7, 3}, Target::user("u1")}}},
      // Twice, in text order.
      {"@张三 @张三", 1, {{{0, 3}, Target::user("u1")}, {{4, 3}, Target::user("u1")}}},
      // A line break and punctuation on either side count as separators.
      {"好的\n@张三!", 1, {{{3, 3}, Target::user("u1")}}},
      {"（@张三）", 1, {{{1, 3}, Target::user("u1")}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.text, c.type, names), c.ranges) << c.text;
  }
  EXPECT_TRUE(Find("@张三 你好", 1, {}).empty());
}

TEST(MentionRanges, CountUTF16UnitsPastEmojiAndChinese) {
  // "😀" is two units, each Chinese character one.
  const std::map<std::string, std::string> names = {{"u1", "小明"}, {"u9", "Ann😀"}};
  EXPECT_EQ(Find("😀 @小明 你好 @所有人", 2, names),
            (std::vector<QuorvelMentionRange>{{{10, 4}, Target::allMembers()},
                                              {{3, 3}, Target::user("u1")}}));
  EXPECT_EQ(Find("早上好👋 @Ann😀 ！", 1, names),
            (std::vector<QuorvelMentionRange>{{{6, 6}, Target::user("u9")}}));
  // Half of a surrogate pair is no separator: an emoji glued to the mention
  // keeps it plain.
  EXPECT_TRUE(Find("👋@小明", 1, names).empty());
  EXPECT_TRUE(Find("@小明👋", 1, names).empty());
}

TEST(MentionRanges, AnEmptyNameIsTheSignAloneBetweenSeparators) {
  const std::map<std::string, std::string> names = {{"u0", ""}};
  EXPECT_EQ(Find("邮箱 a@b.com 或 @ 我", 1, names),
            (std::vector<QuorvelMentionRange>{{{13, 1}, Target::user("u0")}}));
  EXPECT_TRUE(Find("", 1, names).empty());
}

}  // namespace
