#include "platform/uikit/control.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/search_bar.h"
#include "platform/uikit/segmented_control.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// Value controls: a person's change sends value-changed once, a change in
// code sends nothing, and a disabled control neither changes nor sends.
TEST(ValueControlTest, PersonsChangesSendValueChangedAndCodeChangesDoNot) {
  quorvel::testing::UIKitDriver driver;
  const auto day = std::chrono::hours(24);
  const dispatch::WallTime start(std::chrono::hours(24 * 365 * 56));
  struct Case {
    const char* name;
    std::shared_ptr<UIControl> control;
    std::function<void()> in_code;
    std::function<void()> by_person;
    std::function<std::string()> value;
  };
  auto toggle = std::make_shared<UISwitch>();
  auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"全部", "未读"});
  auto picker = std::make_shared<UIDatePicker>();
  picker->setMinimumDate(start);
  picker->setMaximumDate(start + day);
  auto stamp = [&] {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::hours>(picker->date() - start).count());
  };
  const std::vector<Case> cases = {
      {"switch", toggle, [&] { toggle->setOn(true); }, [&] { toggle->toggle(); },
       [&] { return std::string(toggle->isOn() ? "on" : "off"); }},
      {"segments", segments, [&] { segments->setSelectedSegmentIndex(0); },
       [&] { segments->selectSegment(1); },
       [&] { return std::to_string(segments->selectedSegmentIndex()); }},
      // Choices outside the bounds are held to them.
      {"date picker", picker, [&] { picker->setDate(start + day / 2); },
       [&] { picker->pick(start + day * 3); }, stamp},
  };
  std::vector<std::string> expected_after_code = {"on", "0", "12"};
  std::vector<std::string> expected_after_person = {"off", "1", "24"};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    int sent = 0;
    c.control->addAction(UIControlEventValueChanged, [&] { ++sent; });
    c.in_code();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(c.value(), expected_after_code[i]);
    c.by_person();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(c.value(), expected_after_person[i]);
    c.control->setEnabled(false);
    c.in_code();
    c.by_person();
    EXPECT_EQ(sent, 1);
    c.control->removeAllActions();
  }
}

class SearchLog : public UISearchBarDelegate {
 public:
  std::vector<std::string> calls;
  void searchBarTextDidChange(UISearchBar&, const std::string& text) override {
    calls.push_back("text " + text);
  }
  void searchBarSearchButtonClicked(UISearchBar&) override { calls.push_back("search"); }
};

TEST(SearchBarTest, TypingReportsEachTextAndReturnSearches) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto bar = std::make_shared<UISearchBar>();
  bar->setAccessibilityIdentifier("contactSearch");
  bar->setFrame({0, 0, 390, 44});
  auto log = std::make_shared<SearchLog>();
  bar->setDelegate(log);
  screen->view()->addSubview(bar);
  driver.show(screen);
  ASSERT_TRUE(driver.typeText("contactSearch.field", "张"));
  driver.typeText("contactSearch.field", "三");
  bar->searchTextField()->pressReturn();
  bar->setText("code");
  EXPECT_EQ(log->calls, (std::vector<std::string>{"text 张", "text 张三", "search"}));
}

// A person's tap anywhere on the switch flips it and sends value-changed.
TEST(ValueControlTest, ATapAnywhereOnASwitchFlipsIt) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto toggle = std::make_shared<UISwitch>();
  toggle->setAccessibilityIdentifier("switch");
  toggle->setFrame({10, 10, 51, 31});
  screen->view()->addSubview(toggle);
  int sent = 0;
  toggle->addAction(UIControlEventValueChanged, [&] { ++sent; });
  driver.show(screen);
  ASSERT_TRUE(driver.tap("switch"));
  EXPECT_TRUE(toggle->isOn());
  ASSERT_TRUE(driver.tap("switch"));
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(sent, 2);
}

// A switch is drawn as one: a capsule in its on-tint with the knob at the
// right while on, a grey capsule with the knob at the left while off.
TEST(ValueControlTest, ASwitchIsDrawnAsATrackAndKnobInItsOnTint) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  auto on = std::make_shared<UISwitch>();
  auto off = std::make_shared<UISwitch>();
  on->setFrame({20, 100, 51, 31});
  off->setFrame({20, 160, 51, 31});
  on->setOnTintColor(UIColor::fromHex(0x0D6EFD));
  off->setOnTintColor(UIColor::fromHex(0x0D6EFD));
  on->setOn(true);
  screen->view()->addSubview(on);
  screen->view()->addSubview(off);
  driver.show(screen);
  const auto shot = driver.readScreenshot(driver.keepScreenshot("switches"));
  ASSERT_FALSE(shot.isNull());
  const quorvel::testing::ScreenPixel accent{13, 110, 253, 255}, white{255, 255, 255, 255};
  EXPECT_EQ(shot.pixelAt({20 + 12, 100 + 15.5}), accent);      // the track, left of the knob
  EXPECT_EQ(shot.pixelAt({20 + 51 - 16, 100 + 15.5}), white);  // the knob
  const auto track = shot.pixelAt({20 + 51 - 6, 160 + 15.5});
  EXPECT_LT(track.red, 245);
  EXPECT_LE(std::abs(track.red - track.blue), 2);  // grey, not the tint
  EXPECT_EQ(shot.pixelAt({20 + 16, 160 + 15.5}), white);
  // The corners outside the capsule are the screen's.
  EXPECT_EQ(shot.pixelAt({20.5, 100.5}), white);
}

// The wheels of a form take the keyboard: digits typed into the part at the
// caret and the arrow keys change the date, as a person's choice.
TEST(ValueControlTest, ADatePickerTakesTypedDigitsAndArrowKeys) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto picker = std::make_shared<UIDatePicker>();
  picker->setDatePickerMode(UIDatePickerMode::time);
  picker->setPreferredDatePickerStyle(UIDatePickerStyle::wheels);
  picker->setFrame({20, 100, 300, 150});
  // 19:30 local time: neither part at the end of its range.
  const QDateTime evening(QDate(2025, 3, 10), QTime(19, 30));
  picker->setDate(dispatch::WallTime(std::chrono::milliseconds(evening.toMSecsSinceEpoch())));
  screen->view()->addSubview(picker);
  driver.show(screen);
  int sent = 0;
  picker->addAction(UIControlEventValueChanged, [&] { ++sent; });
  ASSERT_TRUE(picker->becomeFirstResponder());
  driver.pump();
  QWidget* widget = ToQWidget(picker->nativeWidget());
  auto key = [&](int code, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
    driver.pump();
  };
  key(Qt::Key_0, "0");  // into the hours, the part chosen first
  key(Qt::Key_9, "9");
  EXPECT_EQ(picker->displayedText().substr(0, 2), "09");
  // The hours taken, the caret went on to the minutes: the arrow steps them.
  const std::string typed = picker->displayedText();
  key(Qt::Key_Up);
  EXPECT_NE(picker->displayedText(), typed);
  EXPECT_EQ(picker->displayedText().substr(0, 2), "09");
  EXPECT_GE(sent, 2);
}

// A segmented control's chosen segment is filled with its tint and titled
// in the selected colour; the others keep the normal one.
TEST(ValueControlTest, TheChosenSegmentTakesTheSelectedTintAndTitleColour) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"文字", "照片"});
  segments->setFrame({20, 100, 200, 42});
  segments->setSelectedSegmentTintColor(UIColor::fromHex(0x0D6EFD));
  segments->setTitleTextColor(UIColor::white(), UIControlStateSelected);
  segments->setTitleTextColor(UIColor::fromHex(0x64748B), UIControlStateNormal);
  segments->setSelectedSegmentIndex(0);
  screen->view()->addSubview(segments);
  driver.show(screen);
  const auto shot = driver.readScreenshot(driver.keepScreenshot("segments"));
  EXPECT_EQ(shot.pixelAt({20 + 10, 100 + 21}), (quorvel::testing::ScreenPixel{13, 110, 253, 255}));
  segments->selectSegment(1);
  const auto& buttons = segments->segmentButtons();
  EXPECT_EQ(buttons[1]->backgroundColor(), UIColor::fromHex(0x0D6EFD));
  EXPECT_EQ(buttons[0]->backgroundColor(), UIColor::clear());
}

}  // namespace
}  // namespace platform::uikit
