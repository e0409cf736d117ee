/*
 * Table-driven and single-value checks of the string helpers, centred on empty input, input made
 * only of separators, and arguments longer than the text.
 */
#include "core/comm/strutil.h"

#include <gtest/gtest.h>

namespace {

TEST(StrUtilTest, TrimSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {{"  \t x y \n", "x y"}, {" \t \t", ""}, {"", ""}, {"a", "a"}, {"a b", "a b"}};
  // Taken by value because TrimSpace changes its argument. The second check below shows that the
  // string itself was trimmed, not just that the returned value is right.
  for (auto c : cases) {
    EXPECT_EQ(c.out, strutil::TrimSpace(c.in));
    EXPECT_EQ(c.out, c.in);
  }
}

TEST(StrUtilTest, PrefixAndSuffix) {
  EXPECT_TRUE(strutil::StartsWith("abc", ""));
  EXPECT_TRUE(strutil::StartsWith("abc", "ab"));
  EXPECT_FALSE(strutil::StartsWith("abc", "bc"));
  EXPECT_FALSE(strutil::StartsWith("ab", "abc"));
  EXPECT_TRUE(strutil::EndsWith("abc", ""));
  EXPECT_TRUE(strutil::EndsWith("abc", "bc"));
  EXPECT_FALSE(strutil::EndsWith("a", "abc"));
  // "ab" also occurs at the start, so a search for the first match would look in the wrong place.
  EXPECT_TRUE(strutil::EndsWith("abab", "ab"));
}

TEST(StrUtilTest, SplitTokenSkipsEmptyRuns) {
  struct Case {
    std::string text, delims;
    std::vector<std::string> tokens;
  } cases[] = {
      {",a,,b,", ",", {"a", "b"}},      {"abc", ",", {"abc"}}, {"", ",", {}}, {",,,", ",", {}},
      {"a b;c", " ;", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    // Starts with an entry to show that the tokens are added after what the caller already had.
    std::vector<std::string> out{"kept"};
    strutil::SplitToken(c.text, c.delims, out);
    std::vector<std::string> expect{"kept"};
    expect.insert(expect.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(expect, out) << c.text;
  }
}

TEST(StrUtilTest, HexText) {
  // 0x0A shows that a leading zero digit is kept, 0xFF that letters come out in lower case.
  const unsigned char bytes[] = {0x0A, 0xFF};
  EXPECT_EQ("0aff", strutil::HexText(bytes, 2));
  EXPECT_EQ("", strutil::HexText(bytes, 0));
}

}  // namespace
