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
  label->applyMentionText("😀 @小明 你好 @所有人", Theme::regular15(), Theme::textPrimary(), 2,
                          names);
  EXPECT_EQ(label->text(), "😀 @小明 你好 @所有人");
  EXPECT_EQ(label->font(), Theme::regular15());
  EXPECT_EQ(label->textColor(), Theme::textPrimary());
  EXPECT_EQ(label->mentionRanges, (std::vector<QuorvelMentionRange>{{{10, 4}, Target::allMembers()},
                                                                    {{3, 3}, Target::user("u1")}}));

  // A new text replaces the old mentions; none is left over.
  label->applyMentionText("@小明", Theme::regular15(), UIColor::white(), 0, {});
  EXPECT_TRUE(label->mentionRanges.empty());
  EXPECT_EQ(label->textColor(), UIColor::white());

  label->applyMentionText("@小明", Theme::regular15(), UIColor::white(), 1, names);
  label->setAccessibilityIdentifier("messageMentionText");
  label->setAccessibilityValue("点击查看关联成员");
  label->clearContent();
  EXPECT_TRUE(label->mentionRanges.empty());
  EXPECT_EQ(label->text(), "");
  EXPECT_EQ(label->accessibilityIdentifier(), "");
  EXPECT_EQ(label->accessibilityValue(), "");
}

}  // namespace
