/*
 * Checks the two styling helpers on bare buttons: the first sets up the filled configuration, the
 * second recolours one that is already there and otherwise does nothing.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardButtons.h"

#include <gtest/gtest.h>

#include "Quorvel/AppShell/Theme.h"

namespace {

using namespace platform::uikit;

TEST(AttachmentCardButtons, FilledMediumWithTheTitleAsLabel) {
  UIButton button;
  makeActionButtonConfiguration(button, "保存联系人");
  ASSERT_TRUE(button.configuration().has_value());
  EXPECT_EQ(button.configuration()->style, UIButtonConfiguration::Style::filled);
  EXPECT_EQ(button.configuration()->cornerStyle, UIButtonConfiguration::CornerStyle::medium);
  EXPECT_EQ(button.configuration()->title, "保存联系人");
  EXPECT_EQ(button.currentTitle(), "保存联系人");
  EXPECT_EQ(button.accessibilityLabel(), "保存联系人");
  EXPECT_EQ(button.font(), Theme::regular13());

  // Must follow the configuration step, since recolouring copies the existing configuration,
  // changes the copy and sets it back; the title check below shows that the title survives this.
  applyActionButtonColors(button, Theme::accent(), UIColor::white());
  EXPECT_EQ(button.configuration()->baseForegroundColor, Theme::accent());
  EXPECT_EQ(button.configuration()->baseBackgroundColor, UIColor::white());
  EXPECT_EQ(button.configuration()->title, "保存联系人");
}

TEST(AttachmentCardButtons, AButtonWithoutConfigurationKeepsItsLook) {
  UIButton button;
  // setTitle alone creates no configuration, so the recolouring returns at its first check.
  button.setTitle("发送消息");
  applyActionButtonColors(button, Theme::accent(), UIColor::white());
  EXPECT_FALSE(button.configuration().has_value());
  EXPECT_EQ(button.currentTitle(), "发送消息");
}

}  // namespace
