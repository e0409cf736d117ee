#include "platform/uikit/attributed_string.h"

#include "gtest/gtest.h"

namespace platform::uikit {
namespace {

// "你好 😀链接 再见": the emoji takes two UTF-16 units, each Chinese
// character one.
TEST(AttributedStringTest, RangesCountUtf16UnitsAcrossEmojiAndChinese) {
  NSMutableAttributedString text("你好 ", {});
  text.append("😀链接",
              {.link = "https://example.invalid/a", .underlineStyle = NSUnderlineStyle::single});
  text.append(" 再见");
  EXPECT_EQ(text.string(), "你好 😀链接 再见");
  EXPECT_EQ(text.length(), 3u + 4u + 3u);
  ASSERT_EQ(text.links().size(), 1u);
  EXPECT_EQ(text.links()[0].first, (NSRange{3, 4}));
  EXPECT_EQ(text.links()[0].second, "https://example.invalid/a");

  NSRange run;
  EXPECT_EQ(text.attributesAt(4, &run).link, "https://example.invalid/a");
  EXPECT_EQ(run, (NSRange{3, 4}));
  EXPECT_FALSE(text.attributesAt(7, &run).link);
  EXPECT_EQ(run, (NSRange{7, 3}));

  // A font over "链接 再" splits the link's run and the plain one.
  text.addAttributes({.font = UIFont::boldSystemFont(20)}, {5, 4});
  std::vector<NSRange> runs;
  text.enumerateAttributes({0, text.length()},
                           [&](const NSAttributes&, NSRange r) { runs.push_back(r); });
  EXPECT_EQ(runs, (std::vector<NSRange>{{0, 3}, {3, 2}, {5, 2}, {7, 2}, {9, 1}}));
  EXPECT_EQ(text.attributesAt(6).link, "https://example.invalid/a");
  EXPECT_EQ(text.attributesAt(6).font, UIFont::boldSystemFont(20));

  NSAttributedString link = text.attributedSubstring({3, 4});
  EXPECT_EQ(link.string(), "😀链接");
  EXPECT_EQ(link.links().at(0).first, (NSRange{0, 4}));

  // Replacing the emoji keeps the link on what replaces it.
  text.replaceCharacters({3, 2}, "👍🏽");
  EXPECT_EQ(text.string(), "你好 👍🏽链接 再见");
  EXPECT_EQ(text.length(), 12u);
  EXPECT_EQ(text.links().at(0).first, (NSRange{3, 6}));
  // Setting empty attributes over a part ends the link there; ranges past
  // the end are cut to it.
  text.setAttributes({}, {7, 100});
  EXPECT_EQ(text.links().at(0).first, (NSRange{3, 4}));
  EXPECT_EQ(text.length(), 12u);
}

}  // namespace
}  // namespace platform::uikit
