#include "platform/uikit/control.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/date_picker.h"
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

}  // namespace
}  // namespace platform::uikit
