#include "platform/uikit/view_controller.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/button.h"
#include "platform/uikit/long_press_gesture_recognizer.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/toast.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// Writes every life-cycle call into a shared journal.
class Journaled : public UIViewController {
 public:
  Journaled(std::string name, std::vector<std::string>* journal)
      : name_(std::move(name)), journal_(journal) {}
  void viewDidLoad() override { log("load"); }
  void viewWillAppear(bool) override { log("willAppear"); }
  void viewDidAppear(bool) override { log("didAppear"); }
  void viewWillDisappear(bool) override {
    log(std::string("willDisappear") + (isMovingFromParentViewController() ? " moving" : "") +
        (isBeingDismissed() ? " dismissed" : ""));
  }
  void viewDidDisappear(bool) override {
    log(std::string("didDisappear") + (isMovingFromParentViewController() ? " moving" : ""));
  }

 private:
  void log(const std::string& what) { journal_->push_back(name_ + " " + what); }
  std::string name_;
  std::vector<std::string>* journal_;
};

TEST(NavigationControllerTest, PopCallsTheDisappearHooksWithMovingFromParent) {
  // The journal outlives the driver, whose window lets the screens go last.
  std::vector<std::string> journal;
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<Journaled>("root", &journal);
  auto nav = std::make_shared<UINavigationController>(root);
  driver.show(nav);
  auto pushed = std::make_shared<Journaled>("pushed", &journal);
  journal.clear();
  nav->pushViewController(pushed, true);
  driver.finishAnimations();
  EXPECT_EQ(journal,
            (std::vector<std::string>{"pushed load", "root willDisappear", "pushed willAppear",
                                      "root didDisappear", "pushed didAppear"}));
  EXPECT_EQ(driver.topViewController(), pushed);

  journal.clear();
  ASSERT_TRUE(driver.tap("navigationBarBackButton"));
  // Nothing has finished until the transition's time has passed.
  EXPECT_EQ(journal, (std::vector<std::string>{"pushed willDisappear moving", "root willAppear"}));
  driver.finishAnimations();
  EXPECT_EQ(journal, (std::vector<std::string>{"pushed willDisappear moving", "root willAppear",
                                               "pushed didDisappear moving", "root didAppear"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(pushed->parentViewController(), nullptr);
  EXPECT_FALSE(pushed->isMovingFromParentViewController());
  // On the root screen the back key does nothing.
  driver.window()->goBack();
  driver.finishAnimations();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST(PresentationTest, DismissedSheetHearsBeingDismissedAndAlertActionsFireByTitle) {
  // The journal outlives the driver, whose window lets the screens go last.
  std::vector<std::string> journal;
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<Journaled>("root", &journal);
  driver.show(root);
  auto sheet = std::make_shared<Journaled>("sheet", &journal);
  sheet->setModalPresentationStyle(UIModalPresentationStyle::pageSheet);
  sheet->sheetPresentationController()->detents = {UISheetDetent::medium, UISheetDetent::large};
  sheet->sheetPresentationController()->prefersGrabberVisible = true;
  bool presented = false;
  root->present(sheet, true, [&] { presented = true; });
  driver.finishAnimations();
  EXPECT_TRUE(presented);
  EXPECT_EQ(driver.presentedViewController(), sheet);
  ASSERT_TRUE(driver.exists("sheetGrabber"));
  EXPECT_DOUBLE_EQ(driver.find("sheetPresentation")->frame().height,
                   UIWindow::kDefaultFrame.height / 2);
  // A page sheet keeps the screen below it on screen.
  EXPECT_TRUE(root->isAppeared());

  journal.clear();
  sheet->dismiss(true);
  driver.finishAnimations();
  EXPECT_EQ(journal,
            (std::vector<std::string>{"sheet willDisappear dismissed", "sheet didDisappear"}));
  EXPECT_EQ(driver.presentedViewController(), nullptr);

  std::vector<std::string> chosen;
  auto alert =
      UIAlertController::make("Quorvel", "登录已失效，请重新登录", UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("确定", UIAlertActionStyle::defaultStyle,
                                       [&](UIAlertAction& a) { chosen.push_back(a.title()); }));
  root->present(alert, false);
  EXPECT_EQ(driver.text("alertMessage"), "登录已失效，请重新登录");
  // A second presentation while the alert is up is refused.
  root->present(std::make_shared<UIViewController>(), false);
  EXPECT_EQ(driver.presentedViewController(), alert);
  EXPECT_FALSE(driver.fireAlertAction("取消"));
  EXPECT_TRUE(driver.fireAlertAction("确定"));
  EXPECT_EQ(chosen, (std::vector<std::string>{"确定"}));
  EXPECT_EQ(driver.presentedViewController(), nullptr);
}

TEST(PresentationTest, OnlyAFullScreenPresentationMakesThePresenterDisappear) {
  struct Case {
    UIModalPresentationStyle style;
    std::vector<std::string> present;
    std::vector<std::string> dismiss;
  };
  const std::vector<Case> cases = {
      {UIModalPresentationStyle::fullScreen,
       {"shown load", "shown willAppear", "root willDisappear", "shown didAppear",
        "root didDisappear"},
       {"shown willDisappear dismissed", "root willAppear", "shown didDisappear",
        "root didAppear"}},
      {UIModalPresentationStyle::overFullScreen,
       {"shown load", "shown willAppear", "shown didAppear"},
       {"shown willDisappear dismissed", "shown didDisappear"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> journal;
    quorvel::testing::UIKitDriver driver;
    auto root = std::make_shared<Journaled>("root", &journal);
    driver.show(root);
    journal.clear();
    auto shown = std::make_shared<Journaled>("shown", &journal);
    shown->setModalPresentationStyle(c.style);
    root->present(shown, false);
    EXPECT_EQ(journal, c.present);
    journal.clear();
    // Dismissing from the presented controller itself reaches its presenter.
    shown->dismiss(false);
    EXPECT_EQ(journal, c.dismiss);
  }
}

TEST(PresentationTest, AlertTextFieldsAreTypedIntoAndReadByTheActions) {
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<UIViewController>();
  driver.show(root);
  auto alert = UIAlertController::make("修改备注", std::nullopt, UIAlertControllerStyle::alert);
  alert->addTextField([](UITextField& field) { field.setPlaceholder("备注"); });
  std::string saved;
  std::weak_ptr<UIAlertController> weak = alert;
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  alert->addAction(
      UIAlertAction::make("保存", UIAlertActionStyle::defaultStyle, [&, weak](UIAlertAction&) {
        if (auto a = weak.lock()) saved = a->textFields()[0]->text();
      }));
  root->present(alert, true);
  driver.finishAnimations();
  EXPECT_EQ(driver.text("alertTextField.0"), "备注");
  ASSERT_TRUE(driver.typeText("alertTextField.0", "老王🙂"));
  EXPECT_EQ(driver.selection("alertTextField.0"), (NSRange{4, 0}));
  EXPECT_TRUE(driver.tap("alertAction.保存"));
  EXPECT_EQ(saved, "老王🙂");
  EXPECT_EQ(driver.presentedViewController(), nullptr);

  // Escape chooses the cancel action of an action sheet.
  auto sheet =
      UIAlertController::make(std::nullopt, "删除这条消息？", UIAlertControllerStyle::actionSheet);
  bool cancelled = false;
  sheet->addAction(UIAlertAction::make("删除", UIAlertActionStyle::destructive));
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel,
                                       [&](UIAlertAction&) { cancelled = true; }));
  root->present(sheet, false);
  driver.window()->goBack();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(driver.presentedViewController(), nullptr);
}

TEST(NavigationControllerTest, ACustomBackButtonInTheBarPopsAndPopToRootTakesEveryScreenAbove) {
  std::vector<std::string> journal;
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<Journaled>("root", &journal);
  auto nav = std::make_shared<UINavigationController>(root);
  driver.show(nav);
  auto second = std::make_shared<Journaled>("second", &journal);
  auto third = std::make_shared<Journaled>("third", &journal);
  nav->pushViewController(second, false);
  nav->pushViewController(third, false);
  std::weak_ptr<UINavigationController> weak_nav = nav;
  auto back = UIButton::make();
  back->setImage(UIImage::imageNamed("icon_back"));
  back->setAccessibilityIdentifier("chatBackButton");
  back->addAction(UIControlEventTouchUpInside, [weak_nav] {
    if (auto n = weak_nav.lock()) n->popViewControllerAnimated(false);
  });
  third->navigationItem().setHidesBackButton(true);
  third->navigationItem().setLeftBarButtonItem(UIBarButtonItem::withCustomView(back));
  EXPECT_FALSE(driver.exists("navigationBarBackButton"));
  ASSERT_TRUE(driver.tap("chatBackButton"));
  EXPECT_EQ(nav->topViewController(), second);
  EXPECT_TRUE(driver.exists("navigationBarBackButton"));

  nav->pushViewController(third, false);
  journal.clear();
  auto popped = nav->popToRootViewControllerAnimated(false);
  EXPECT_EQ(popped, (std::vector<std::shared_ptr<UIViewController>>{third, second}));
  // Only the screen on top was on screen; both leave the stack.
  EXPECT_EQ(journal, (std::vector<std::string>{"third willDisappear moving", "root willAppear",
                                               "third didDisappear moving", "root didAppear"}));
  EXPECT_EQ(second->parentViewController(), nullptr);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST(ControlTest, TapFiresTheButtonsActionAndNothingWhenDisabledOrHidden) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto button = UIButton::make();
  button->setTitle("发送");
  button->setAccessibilityIdentifier("sendMessageButton");
  button->setFrame({20, 100, 80, 40});
  int taps = 0;
  button->addAction(UIControlEventTouchUpInside, [&] { ++taps; });
  screen->view()->addSubview(button);
  driver.show(screen);

  EXPECT_TRUE(driver.tap("sendMessageButton"));
  EXPECT_EQ(taps, 1);
  button->setEnabled(false);
  driver.tap("sendMessageButton");
  EXPECT_EQ(taps, 1);
  button->setEnabled(true);
  button->setHidden(true);
  EXPECT_FALSE(driver.tap("sendMessageButton"));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(driver.text("sendMessageButton"), "");
}

TEST(ControlTest, LongPressBeginsAfterItsDurationAndEndsOrIsCancelled) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto button = UIButton::make();
  button->setAccessibilityIdentifier("record");
  button->setFrame({20, 100, 80, 40});
  int taps = 0;
  button->addAction(UIControlEventTouchUpInside, [&] { ++taps; });
  std::vector<UIGestureRecognizerState> states;
  auto press = std::make_shared<UILongPressGestureRecognizer>(
      [&](UIGestureRecognizer& g) { states.push_back(g.state()); });
  press->setMinimumPressDuration(0.28);
  button->addGestureRecognizer(press);
  screen->view()->addSubview(button);
  driver.show(screen);

  // Too short: a tap.
  driver.longPress("record", 0.2);
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(taps, 1);
  driver.longPress("record", 0.3);
  EXPECT_EQ(states,
            (std::vector{UIGestureRecognizerState::began, UIGestureRecognizerState::ended}));
  // A recognised long press keeps the release from being a tap.
  EXPECT_EQ(taps, 1);
  states.clear();
  driver.longPress("record", 0.3, quorvel::testing::UIKitDriver::PressEnd::cancelled);
  EXPECT_EQ(states,
            (std::vector{UIGestureRecognizerState::began, UIGestureRecognizerState::cancelled}));
  EXPECT_EQ(taps, 1);
}

class CaretLog : public UITextViewDelegate {
 public:
  std::vector<std::string> changes;
  bool textViewShouldChangeTextIn(UITextView&, NSRange range, const std::string& text) override {
    changes.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + ":" +
                      text);
    return text != "禁";
  }
};

TEST(TextViewTest, TypingChineseAndEmojiKeepsTheUtf16CaretRight) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto text = std::make_shared<UITextView>();
  text->setAccessibilityIdentifier("messageComposer");
  text->setFrame({10, 10, 300, 60});
  auto log = std::make_shared<CaretLog>();
  text->setDelegate(log);
  screen->view()->addSubview(text);
  driver.show(screen);

  ASSERT_TRUE(driver.typeText("messageComposer", "你好"));
  EXPECT_EQ(driver.selection("messageComposer"), (NSRange{2, 0}));
  driver.typeText("messageComposer", "😀");  // one code point, two UTF-16 units
  EXPECT_EQ(driver.selection("messageComposer"), (NSRange{4, 0}));
  driver.setSelection("messageComposer", {2, 0});
  driver.typeText("messageComposer", "👍🏽");  // two code points, four units
  EXPECT_EQ(text->text(), "你好👍🏽😀") << testing::PrintToString(log->changes);
  EXPECT_EQ(driver.selection("messageComposer"), (NSRange{6, 0}));
  // Backspace takes the whole character a person sees: the thumb with its
  // skin tone, four units.
  driver.deleteBackward("messageComposer");
  EXPECT_EQ(text->text(), "你好😀");
  EXPECT_EQ(driver.selection("messageComposer"), (NSRange{2, 0}));
  // A refused change leaves text and caret alone.
  driver.typeText("messageComposer", "禁");
  EXPECT_EQ(text->text(), "你好😀");
  EXPECT_EQ(driver.selection("messageComposer"), (NSRange{2, 0}));
  EXPECT_EQ(log->changes,
            (std::vector<std::string>{"0+0:你好", "2+0:😀", "2+0:👍🏽", "2+4:", "2+0:禁"}));
}

// A toast asked for while another shows waits for it to go: both are read,
// one after the other, each for its own time.
TEST(ToastTest, ToastsInARowAreShownInTurnOnTheVirtualClock) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  auto shown = [] {
    std::vector<std::string> out;
    for (const auto& label : Toast::visibleToasts()) out.push_back(label->text());
    return out;
  };
  EXPECT_EQ(Toast::show(*screen->view(), ""), nullptr);
  auto first = Toast::show(*screen->view(), "已复制");
  driver.advance(0.5);
  auto second = Toast::show(*screen->view(), "发送失败");
  auto third = Toast::show(*screen->view(), "已删除");
  EXPECT_EQ(shown(), (std::vector<std::string>{"已复制"}));
  EXPECT_EQ(second->superview(), nullptr);
  // The driver tells those waiting too, after those shown.
  EXPECT_EQ(driver.toasts(), (std::vector<std::string>{"已复制", "发送失败", "已删除"}));
  // The first fades out from 1.7 s and is gone at 1.9 s; the second comes then.
  driver.advance(1.3);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(second->superview(), nullptr);
  driver.advance(0.15);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(shown(), (std::vector<std::string>{"发送失败"}));
  EXPECT_EQ(second->frame().maxY(), first->frame().maxY());  // the same spot, now free
  driver.advance(1.95);
  EXPECT_EQ(shown(), (std::vector<std::string>{"已删除"}));
  driver.advance(2);
  EXPECT_TRUE(driver.toasts().empty());
  EXPECT_TRUE(driver.findAll("toastMessage").empty());
}

// A toast still waiting when its screen goes holds up none that come later.
TEST(ToastTest, AToastOfAClosedScreenHoldsUpNoOther) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  Toast::show(*screen->view(), "第一条");
  auto waiting = Toast::show(*screen->view(), "第二条");
  auto other = std::make_shared<UIViewController>();
  driver.show(other);
  screen.reset();
  Toast::show(*other->view(), "新页面");
  EXPECT_EQ(driver.toasts(), (std::vector<std::string>{"新页面"}));
  EXPECT_EQ(waiting->superview(), nullptr);
}

}  // namespace
}  // namespace platform::uikit
