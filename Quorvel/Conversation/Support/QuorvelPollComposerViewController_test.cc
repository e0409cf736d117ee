/*
 * Presents the form in a navigation stack over a plain screen and works it as a person would, by
 * identifiers and taps, or by calling its methods where a tap could not reach them. The fixture
 * collects each poll reported through onCreate, so a test can tell a send from a refusal or a
 * cancel. finishAnimations() has to run before a test checks that a sheet or an alert has come or
 * gone.
 */
#include "Quorvel/Conversation/Support/QuorvelPollComposerViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseNavigationController.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

class PollComposerTest : public ::testing::Test {
 protected:
  PollComposerTest() {
    presenter = std::make_shared<UIViewController>();
    driver.show(presenter);
    form = std::make_shared<QuorvelPollComposerViewController>();
    form->onCreate = [this](const QuorvelPoll& poll) {
      created.push_back(poll);
      // Notes whether the sheet is already closing at the moment the poll is reported, which pins
      // the order of onCreate and dismiss.
      closingWhenCreated = presenter->presentedViewController()->isBeingDismissed();
    };
    presenter->present(std::make_shared<BaseNavigationController>(form), false);
    driver.finishAnimations();
  }

  std::vector<std::string> placeholders() const {
    std::vector<std::string> out;
    for (const auto& field : form->optionFields()) out.push_back(field->placeholder());
    return out;
  }
  std::vector<std::string> identifiers() const {
    std::vector<std::string> out;
    for (const auto& field : form->optionFields()) out.push_back(field->accessibilityIdentifier());
    return out;
  }
  // The remove buttons in row order.
  std::vector<std::shared_ptr<UIButton>> removeButtons() const {
    std::vector<std::shared_ptr<UIButton>> out;
    for (const auto& row : form->optionsStack()->arrangedSubviews()) {
      auto stack = std::dynamic_pointer_cast<UIStackView>(row);
      // Index 1 is the remove button, after the text field at index 0; a change in the row's
      // layout must be followed here.
      out.push_back(std::dynamic_pointer_cast<UIButton>(stack->arrangedSubviews().at(1)));
    }
    return out;
  }
  // The remove buttons have no identifier for the driver to tap, so the event is sent directly.
  // They are looked up again each time because every removal replaces them.
  bool tapRemove(size_t row) {
    removeButtons().at(row)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    driver.pump();
    return true;
  }
  void type(const std::string& identifier, const std::string& text) {
    ASSERT_TRUE(driver.typeText(identifier, text)) << identifier;
  }
  // Null when the form presents nothing or presents something other than an alert.
  std::shared_ptr<UIAlertController> alert() const {
    return std::dynamic_pointer_cast<UIAlertController>(form->presentedViewController());
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> presenter;
  std::shared_ptr<QuorvelPollComposerViewController> form;
  std::vector<QuorvelPoll> created;
  bool closingWhenCreated = false;
};

TEST_F(PollComposerTest, OpensWithTwoFixedOptionsAndTheSendItems) {
  EXPECT_EQ(form->title(), "发起投票");
  EXPECT_EQ(form->navigationItem().leftBarButtonItems().at(0)->systemItem(),
            UIBarButtonSystemItem::cancel);
  const auto& send = form->navigationItem().rightBarButtonItems().at(0);
  EXPECT_EQ(send->title(), "发送");
  EXPECT_EQ(send->style(), UIBarButtonItemStyle::done);
  EXPECT_EQ(placeholders(), (std::vector<std::string>{"选项 1", "选项 2"}));
  EXPECT_EQ(identifiers(),
            (std::vector<std::string>{"pollComposerOption.0", "pollComposerOption.1"}));
  // Two options are the minimum, so neither can be removed yet.
  for (const auto& remove : removeButtons()) {
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->alpha(), 0.7);
  }
  EXPECT_EQ(removeButtons().at(1)->accessibilityLabel(), "删除选项2");
  EXPECT_TRUE(form->addOptionButton()->isEnabled());
  EXPECT_FALSE(form->multipleSelectionSwitch()->isOn());
  EXPECT_TRUE(driver.exists("pollComposerQuestion"));
}

TEST_F(PollComposerTest, AddingStopsAtSixAndRemovingAtTwo) {
  // Two fields at the start plus four make six, the maximum.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver.tap("pollComposerAddOption"));
  EXPECT_EQ(form->optionFields().size(), 6u);
  EXPECT_FALSE(form->addOptionButton()->isEnabled());
  // Calling the method goes past the disabled button and tests the limit inside it.
  form->addOptionTapped();
  EXPECT_EQ(form->optionFields().size(), 6u);
  for (const auto& remove : removeButtons()) {
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(remove->alpha(), 1);
  }
  // Row 0 each time, since the remaining rows move up. Six minus four leaves two.
  for (int i = 0; i < 4; ++i) tapRemove(0);
  EXPECT_EQ(form->optionFields().size(), 2u);
  EXPECT_TRUE(form->addOptionButton()->isEnabled());
  // Disabled at two: a tap does not get through.
  EXPECT_FALSE(removeButtons().at(0)->isEnabled());
}

TEST_F(PollComposerTest, IdsAreFixedWhenMadeAndNotRenumbered) {
  ASSERT_TRUE(driver.tap("pollComposerAddOption"));
  type("pollComposerOption.0", "A");
  type("pollComposerOption.2", "C");
  // Removes the middle one of three, leaving the first and third fields with their texts.
  tapRemove(1);
  EXPECT_EQ(placeholders(), (std::vector<std::string>{"选项 1", "选项 3"}));
  EXPECT_EQ(form->optionFields().at(0)->text(), "A");
  EXPECT_EQ(form->optionFields().at(1)->text(), "C");
  // Unlike the placeholder, the remove button's label follows the position: the field that reads
  // "选项 3" is now second.
  EXPECT_EQ(removeButtons().at(1)->accessibilityLabel(), "删除选项2");

  // Two fields are left, so the new one is numbered 3 again.
  ASSERT_TRUE(driver.tap("pollComposerAddOption"));
  EXPECT_EQ(placeholders(), (std::vector<std::string>{"选项 1", "选项 3", "选项 3"}));
  // The new field shares its identifier with the earlier third field.
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"pollComposerOption.0", "pollComposerOption.2",
                                                     "pollComposerOption.2"}));
}

TEST_F(PollComposerTest, ReturnKeyMovesThroughTheFieldsThenPutsTheKeyboardAway) {
  ASSERT_TRUE(driver.tap("pollComposerAddOption"));
  form->questionField()->becomeFirstResponder();
  // Each press moves on by one field: the question, then options 0, 1 and 2. The press on the last
  // leaves nothing focused.
  form->questionField()->pressReturn();
  EXPECT_TRUE(form->optionFields().at(0)->isFirstResponder());
  form->optionFields().at(0)->pressReturn();
  EXPECT_TRUE(form->optionFields().at(1)->isFirstResponder());
  form->optionFields().at(1)->pressReturn();
  EXPECT_TRUE(form->optionFields().at(2)->isFirstResponder());
  form->optionFields().at(2)->pressReturn();
  EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
}

TEST_F(PollComposerTest, IncompleteInputKeepsTheFormOpenBehindOneAlert) {
  // A question of white space only, one option of spaces beside a real one, and two options left
  // empty. In the last two the question is fine and only the options fall short.
  const struct {
    std::string question;
    std::vector<std::string> options;
  } cases[] = {
      {"   \n", {"A", "B"}},
      {"午饭？", {"A", "  "}},
      {"午饭？", {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    // The first round closes the fixture's form and later rounds the one before, so every case
    // starts with empty fields.
    presenter->dismiss(false);
    driver.finishAnimations();
    form = std::make_shared<QuorvelPollComposerViewController>();
    // A new form needs its own callback; without one, a poll wrongly accepted would go unnoticed.
    form->onCreate = [this](const QuorvelPoll& poll) { created.push_back(poll); };
    presenter->present(std::make_shared<BaseNavigationController>(form), false);
    driver.finishAnimations();
    type("pollComposerQuestion", c.question);
    for (size_t i = 0; i < c.options.size(); ++i) {
      // An empty text stands for a field never touched.
      if (!c.options[i].empty()) type("pollComposerOption." + std::to_string(i), c.options[i]);
    }
    form->createTapped();
    driver.finishAnimations();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "信息不完整");
    EXPECT_EQ(alert()->message(), "请输入投票问题，并填写 2 至 6 个选项。");
    ASSERT_EQ(alert()->actions().size(), 1u);
    EXPECT_EQ(alert()->actions()[0]->title(), "知道了");
    EXPECT_EQ(alert()->actions()[0]->style(), UIAlertActionStyle::defaultStyle);
    EXPECT_TRUE(created.empty());
    // Closing the alert must leave the form up, which the last two checks confirm.
    EXPECT_TRUE(driver.fireAlertAction("知道了"));
    driver.finishAnimations();
    // Compared with the text as typed, white space included: trimming affects the poll, not the
    // field.
    EXPECT_EQ(form->questionField()->text(), c.question);
    EXPECT_TRUE(presenter->presentedViewController());
  }
}

TEST_F(PollComposerTest, SendsOneTrimmedPollThenCloses) {
  // Four fields now. The second is left empty and the fourth gets only spaces, so two options
  // remain.
  ASSERT_TRUE(driver.tap("pollComposerAddOption"));
  ASSERT_TRUE(driver.tap("pollComposerAddOption"));
  type("pollComposerQuestion", "  今晚吃什么？ ");
  type("pollComposerOption.0", " 火锅");
  type("pollComposerOption.2", "面\n");
  type("pollComposerOption.3", "   ");
  form->multipleSelectionSwitch()->setOn(true);
  form->createTapped();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].question, "今晚吃什么？");
  EXPECT_EQ(created[0].options, (std::vector<std::string>{"火锅", "面"}));
  EXPECT_TRUE(created[0].allowsMultipleSelection);
  // A UUID string has 32 hex digits and 4 hyphens.
  EXPECT_EQ(created[0].id.size(), 36u);
  // The form was not yet closing when the poll was reported, but it is by the time createTapped()
  // returns.
  EXPECT_FALSE(closingWhenCreated);
  EXPECT_TRUE(presenter->presentedViewController()->isBeingDismissed());
  driver.finishAnimations();
  EXPECT_FALSE(presenter->presentedViewController());
  // Checked again after the closing animation, so a second report on the way out would be caught.
  EXPECT_EQ(created.size(), 1u);
}

TEST_F(PollComposerTest, CancelReportsNothing) {
  // Something is typed first, to show that cancel drops it.
  type("pollComposerQuestion", "午饭？");
  form->cancelTapped();
  driver.finishAnimations();
  EXPECT_FALSE(presenter->presentedViewController());
  EXPECT_TRUE(created.empty());
}

TEST_F(PollComposerTest, Screenshot) {
  type("pollComposerQuestion", "今晚吃什么？");
  type("pollComposerOption.0", "火锅");
  ASSERT_TRUE(driver.tap("pollComposerAddOption"));
  driver.pump();
  // Only asserts that a screenshot was kept, not what it looks like. The form shows a filled
  // question, one filled option and two empty ones.
  EXPECT_FALSE(driver.keepScreenshot("conversation_poll_composer").empty());
}

}  // namespace
