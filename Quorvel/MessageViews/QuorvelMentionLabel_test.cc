/*
 * Drives one label through three texts and a clearing, as a reused message cell would. After each
 * step it checks that ranges and styling belong to the current text alone. Ranges are compared in
 * UTF-16 units and in the order the search accepted them.
 */
#include "Quorvel/MessageViews/QuorvelMentionLabel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"

namespace {

using namespace platform::uikit;
using Target = QuorvelMentionTarget;

TEST(MentionLabel, RebuildsItsMentionsOnEveryTextAndClears) {
  auto label = std::make_shared<QuorvelMentionLabel>();
  EXPECT_FALSE(label->isUserInteractionEnabled());
  EXPECT_FALSE(label->isAccessibilityElement());
  EXPECT_TRUE(label->mentionRanges.empty());

  const std::map<std::string, std::string> names = {{"u1", "小明"}};
  // The emoji takes units 0 and 1 and a space unit 2, so "@小明" starts at 3. Its three units, a
  // space, two characters and another space put "@所有人" at 10.
  label->applyMentionText("😀 @小明 你好 @所有人", Theme::regular15(), Theme::textPrimary(), 2,
                          names);
  EXPECT_EQ(label->text(), "😀 @小明 你好 @所有人");
  EXPECT_EQ(label->font(), Theme::regular15());
  EXPECT_EQ(label->textColor(), Theme::textPrimary());
  // The longer candidate is searched first, so the range at 10 comes before the one at 3.
  EXPECT_EQ(label->mentionRanges, (std::vector<QuorvelMentionRange>{{{10, 4}, Target::allMembers()},
                                                                    {{3, 3}, Target::user("u1")}}));

  // The mentions in semibold of the same size and underlined, the rest as given.
  const auto& shown = label->attributedText();
  ASSERT_TRUE(shown.has_value());
  const NSAttributes mention = {.font = UIFont::systemFont(15, UIFontWeight::semibold),
                                .foregroundColor = Theme::textPrimary(),
                                .underlineStyle = NSUnderlineStyle::single};
  const NSAttributes plain = {.font = Theme::regular15(), .foregroundColor = Theme::textPrimary()};
  std::vector<std::pair<NSRange, NSAttributes>> runs;
  shown->enumerateAttributes({0, shown->length()},
                             [&](const NSAttributes& a, NSRange r) { runs.emplace_back(r, a); });
  // The runs leave no gap: 3 + 3 + 4 + 4 = 14 units, the whole text.
  EXPECT_EQ(runs, (std::vector<std::pair<NSRange, NSAttributes>>{
                      {{0, 3}, plain}, {{3, 3}, mention}, {{6, 4}, plain}, {{10, 4}, mention}}));

  // A new text replaces the old mentions; none is left over.
  label->applyMentionText("@小明", Theme::regular15(), UIColor::white(), 0, {});
  EXPECT_TRUE(label->mentionRanges.empty());
  EXPECT_EQ(label->textColor(), UIColor::white());
  ASSERT_TRUE(label->attributedText().has_value());
  EXPECT_EQ(label->attributedText()->links().size(), 0u);
  NSRange whole;
  label->attributedText()->attributesAt(0, &whole);
  // One run over all three units shows that no part is styled differently.
  EXPECT_EQ(whole, (NSRange{0, 3}));

  // Gives clearContent a real mention, identifier and value to remove.
  label->applyMentionText("@小明", Theme::regular15(), UIColor::white(), 1, names);
  label->setAccessibilityIdentifier("messageMentionText");
  label->setAccessibilityValue("点击查看关联成员");
  label->clearContent();
  EXPECT_TRUE(label->mentionRanges.empty());
  EXPECT_EQ(label->text(), "");
  EXPECT_FALSE(label->attributedText().has_value());
  EXPECT_EQ(label->accessibilityIdentifier(), "");
  EXPECT_EQ(label->accessibilityValue(), "");
}

}  // namespace
