/*
 * Tests the panel through real buttons, placed on a screen that a UI driver shows. Each test that
 * builds a panel first fixes the environment variable with a ScopedEnvironment, because the list
 * of actions is read while the panel is built. The fixture's place() then adds a panel whose
 * onSelect appends to chosen, and the tests compare that record with the taps they made. The table
 * tests call the static functions directly.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentPanelView.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelAttachmentActionButton.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;
using Action = QuorvelAttachmentPanelView::Action;

constexpr char kVariable[] = "QUORVEL_UI_TEST_MEDIA";

// Sets the variable, or removes it for nullopt, for the length of a scope. The destructor removes
// it rather than restoring an earlier value, so these scopes must not be nested.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::optional<std::string>& value) {
    if (value) {
      // The last argument makes setenv replace a value that is already there.
      setenv(kVariable, value->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  ~ScopedEnvironment() { unsetenv(kVariable); }
};

std::vector<std::string> Titles(const std::vector<Action>& actions) {
  std::vector<std::string> out;
  for (Action a : actions) out.push_back(QuorvelAttachmentPanelView::title(a));
  return out;
}

// Written out by hand in the order of the enum, so that a change of titles or order in the panel's
// table shows up as a failure.
const std::vector<std::string> kStandard = {"表情", "贴纸",   "相机", "图片", "视频",
                                            "文件", "联系人", "位置", "收藏", "分账",
                                            "投票", "日程",   "礼物"};

// Shows an empty screen for each test and collects the selected actions in chosen, in the order
// they arrive.
class AttachmentPanelTest : public ::testing::Test {
 protected:
  AttachmentPanelTest() {
    screen = std::make_shared<UIViewController>();
    driver.show(screen);
  }
  // A panel across the window at the height the screen gives it.
  std::shared_ptr<QuorvelAttachmentPanelView> place() {
    // Counts under the environment of the moment, so the caller's ScopedEnvironment must come
    // first: 13 actions give a height of 294, 17 give 360.
    const size_t count = QuorvelAttachmentPanelView::listedActions().size();
    auto panel = QuorvelAttachmentPanelView::make(
        CGRect{0, 300, 390, QuorvelAttachmentPanelView::heightForActionCount(count)});
    panel->onSelect = [this](Action action) { chosen.push_back(action); };
    screen->view()->addSubview(panel);
    driver.pump();
    // The tests read frames right after place(), so layout has to be finished before it returns.
    panel->layoutIfNeeded();
    return panel;
  }
  std::vector<size_t> rowLengths(const QuorvelAttachmentPanelView& panel) const {
    std::vector<size_t> out;
    for (const auto& row : panel.gridStack()->arrangedSubviews()) {
      // Relies on every arranged subview of the grid being a stack view; another kind of view
      // would make the cast null.
      out.push_back(std::dynamic_pointer_cast<UIStackView>(row)->arrangedSubviews().size());
    }
    return out;
  }
  std::shared_ptr<QuorvelAttachmentActionButton> button(const std::string& identifier) const {
    // Views of other types may carry the same identifier, so the first match that is an action
    // button wins. The result is null when there is none.
    for (const auto& view : driver.findAll(identifier)) {
      if (auto b = std::dynamic_pointer_cast<QuorvelAttachmentActionButton>(view)) return b;
    }
    return nullptr;
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> screen;
  std::vector<Action> chosen;
};

// The near misses " 1" and "true" show that the value is neither trimmed nor read as a general
// truth value.
TEST_F(AttachmentPanelTest, TestMediaActionsOnlyWhenTheSwitchIsExactlyOne) {
  const struct {
    std::optional<std::string> value;
    bool testMedia;
  } cases[] = {
      {std::nullopt, false}, {"", false}, {"0", false}, {" 1", false}, {"true", false}, {"1", true},
  };
  std::vector<std::string> withTest = kStandard;
  withTest.insert(withTest.end(), {"测试图片", "测试文件", "测试视频", "测试音频"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    // Lives for one pass of the loop, so the variable is removed again before the next case.
    ScopedEnvironment environment(c.value);
    EXPECT_EQ(Titles(QuorvelAttachmentPanelView::listedActions()),
              c.testMedia ? withTest : kStandard);
  }
}

// The counts sit on both sides of a full row: 4 still fits one row, 56 + 40 = 96, while 5 needs
// two, 112 + 40 + 10 = 162. 13 and 16 share four rows, and 17 opens the fifth.
TEST_F(AttachmentPanelTest, HeightsGrowByRowsOfFour) {
  const struct {
    size_t count;
    double height;
  } cases[] = {{1, 96}, {4, 96}, {5, 162}, {13, 294}, {16, 294}, {17, 360}};
  for (const auto& c : cases) {
    EXPECT_EQ(QuorvelAttachmentPanelView::heightForActionCount(c.count), c.height) << c.count;
  }
}

// 13 actions leave the gift alone in the fourth row, where it stretches over the whole grid: the
// window's 390 less two side insets of 16.
TEST_F(AttachmentPanelTest, StandardGridEndsWithTheGiftAcrossTheWidth) {
  ScopedEnvironment environment(std::nullopt);
  auto panel = place();
  EXPECT_EQ(rowLengths(*panel), (std::vector<size_t>{4, 4, 4, 1}));
  auto gift = button("attachment.礼物");
  ASSERT_TRUE(gift);
  EXPECT_EQ(gift->frame().width, 390 - 32);
  // Rows of 56 between the insets.
  EXPECT_EQ(panel->gridStack()->arrangedSubviews().at(0)->frame().height, 56);
  // The grid starts at the insets (16, 20) and loses 20 at the top and at the bottom, hence 294 -
  // 40.
  EXPECT_EQ(panel->gridStack()->frame(), (CGRect{16, 20, 358, 294 - 40}));
  EXPECT_FALSE(driver.exists("attachment.uiTestImage"));
}

// 17 actions fill four rows and leave the test audio alone in a fifth; tapping it shows that the
// added buttons are wired as well.
TEST_F(AttachmentPanelTest, TestGridEndsWithTheTestAudio) {
  ScopedEnvironment environment("1");
  auto panel = place();
  EXPECT_EQ(rowLengths(*panel), (std::vector<size_t>{4, 4, 4, 4, 1}));
  for (const std::string id : {"attachment.uiTestImage", "attachment.uiTestFile",
                               "attachment.uiTestVideo", "attachment.uiTestAudio"}) {
    EXPECT_TRUE(button(id)) << id;
  }
  EXPECT_EQ(button("attachment.uiTestAudio")->accessibilityLabel(), "测试音频");
  ASSERT_TRUE(driver.tap("attachment.uiTestAudio"));
  EXPECT_EQ(chosen, (std::vector<Action>{Action::uiTestAudio}));
}

TEST_F(AttachmentPanelTest, EachAvailableButtonChoosesItsOwnActionOncePerTap) {
  ScopedEnvironment environment(std::nullopt);
  auto panel = place();
  for (Action action : QuorvelAttachmentPanelView::listedActions()) {
    const std::string id = QuorvelAttachmentPanelView::accessibilityIdentifier(action);
    SCOPED_TRACE(id);
    // Emptied for each action, so that the comparison with a single-element vector also catches a
    // second call for the same tap.
    chosen.clear();
    auto b = button(id);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->accessibilityLabel(), QuorvelAttachmentPanelView::title(action));
    // The result is left unchecked because this line also taps the unavailable buttons; what
    // counts is what reaches chosen.
    driver.tap(id);
    if (QuorvelAttachmentPanelView::isAvailable(action)) {
      EXPECT_EQ(chosen, std::vector<Action>{action});
      EXPECT_EQ(b->accessibilityValue(), "");
      EXPECT_EQ(b->actionTitleLabel()->textColor(), Theme::accent());
    } else {
      EXPECT_TRUE(chosen.empty());
      EXPECT_FALSE(b->isEnabled());
      EXPECT_EQ(b->accessibilityValue(), "暂不可用");
      EXPECT_EQ(b->actionTitleLabel()->textColor(), Theme::textSecondary());
      EXPECT_EQ(b->iconImageView()->tintColor(), Theme::textSecondary());
      // Activation through accessibility is a second way to trigger a button, so it has to be
      // refused separately from the touch.
      EXPECT_FALSE(b->accessibilityActivate());
      EXPECT_TRUE(chosen.empty());
    }
  }
  // The loop above takes isAvailable() as given and would pass with any set of unavailable
  // actions. This pins the three by title.
  EXPECT_EQ(std::vector<std::string>({"收藏", "分账", "礼物"}), [] {
    std::vector<std::string> out;
    for (Action a : QuorvelAttachmentPanelView::listedActions()) {
      if (!QuorvelAttachmentPanelView::isAvailable(a)) {
        out.push_back(QuorvelAttachmentPanelView::title(a));
      }
    }
    return out;
  }());
}

// Runs with the switch on, so the icons of the test-media actions are compared too.
TEST_F(AttachmentPanelTest, EveryButtonShowsAnIconOfItsOwn) {
  ScopedEnvironment environment("1");
  place();
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seen;
  for (Action action : QuorvelAttachmentPanelView::listedActions()) {
    const std::string title = QuorvelAttachmentPanelView::title(action);
    SCOPED_TRACE(title);
    auto b = button(QuorvelAttachmentPanelView::accessibilityIdentifier(action));
    ASSERT_TRUE(b);
    const std::shared_ptr<UIImage>& icon = b->iconImageView()->image();
    ASSERT_TRUE(icon) << QuorvelAttachmentPanelView::symbolName(action);
    EXPECT_FALSE(icon->isPlaceholder());
    const std::vector<uint8_t>& rgba = icon->CGImage()->rgba();
    size_t inked = 0;
    // The pixels are four bytes each, red, green, blue and alpha. Starting at 3 and stepping by 4
    // reads only alpha, and a pixel counts when it is more than half opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) inked += rgba[i] > 128;
    EXPECT_GT(inked, 60u) << "a visible picture";
    // Each icon is compared with all those before it and added afterwards, so every pair is
    // checked once and no icon meets itself.
    for (const auto& [other, pixels] : seen) EXPECT_NE(pixels, rgba) << "the same as " << other;
    seen.emplace_back(title, rgba);
  }
}

// The first touch begins in the middle and ends 5 points beyond the right edge, which must choose
// nothing. The second ends 1 point inside the left and bottom edges and counts. Accessibility
// activation then adds a second entry without any touch.
TEST_F(AttachmentPanelTest, OnlyATouchEndingInsideCounts) {
  ScopedEnvironment environment(std::nullopt);
  auto panel = place();
  auto camera = button("attachment.相机");
  ASSERT_TRUE(camera);
  const CGRect bounds = camera->bounds();
  EXPECT_TRUE(camera->touchBegan({bounds.width / 2, bounds.height / 2}));
  camera->touchEnded({bounds.width + 5, bounds.height / 2});
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(camera->touchBegan({bounds.width / 2, bounds.height / 2}));
  camera->touchEnded({1, bounds.height - 1});
  EXPECT_EQ(chosen, std::vector<Action>{Action::camera});
  EXPECT_TRUE(camera->accessibilityActivate());
  EXPECT_EQ(chosen, (std::vector<Action>{Action::camera, Action::camera}));
}

// The panel is never added to the screen, so the inner block holds the only owning pointer and the
// panel dies at its end. The button survives through kept, and its handler must find the weak
// pointer expired.
TEST_F(AttachmentPanelTest, AButtonOutlivingItsPanelDoesNothing) {
  ScopedEnvironment environment(std::nullopt);
  std::shared_ptr<QuorvelAttachmentActionButton> kept;
  {
    auto panel = QuorvelAttachmentPanelView::make(CGRect{0, 0, 390, 294});
    panel->onSelect = [this](Action action) { chosen.push_back(action); };
    auto row = std::dynamic_pointer_cast<UIStackView>(panel->gridStack()->arrangedSubviews().at(0));
    kept = std::dynamic_pointer_cast<QuorvelAttachmentActionButton>(row->arrangedSubviews().at(0));
  }
  ASSERT_TRUE(kept);
  // The button itself still accepts the activation; only the forwarding to onSelect is gone.
  EXPECT_TRUE(kept->accessibilityActivate());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(AttachmentPanelTest, Screenshot) {
  // The switch is on so that the picture holds the full grid of five rows.
  ScopedEnvironment environment("1");
  screen->view()->setBackgroundColor(Theme::background());
  place();
  EXPECT_FALSE(driver.keepScreenshot("conversation_attachment_panel").empty());
}

}  // namespace
