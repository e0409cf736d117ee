/*
 * Runs the touch rule inside a tap recognizer on a small card, then directly on single views. The
 * fixture builds the view tree, installs Filter as the recognizer's delegate and counts card taps
 * and button taps apart. The driver taps a view by its accessibility identifier, and the two
 * counters show who took the tap.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardTouch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/tap_gesture_recognizer.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// A card shaped like the attachment card of a contact message: a title, a
// contact part holding an avatar tile and a row of buttons, and the card's
// own tap, filtered by the rule.
class Filter : public UIGestureRecognizerDelegate {
 public:
  explicit Filter(std::weak_ptr<UIView> contact) : contact_(std::move(contact)) {}
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UIView& touched) override {
    // The locked pointer lives to the end of the full expression, so the contact part stays valid
    // during the call; once it is gone null is passed, which means a card without one.
    return cardTapAcceptsTouch(&touched, contact_.lock().get());
  }

 private:
  std::weak_ptr<UIView> contact_;
};

class CardTouchTest : public ::testing::Test {
 protected:
  CardTouchTest() {
    auto screen = std::make_shared<UIViewController>();
    driver_.show(screen);
    card_ = std::make_shared<UIView>();
    card_->setFrame({20, 80, 300, 200});
    card_->setAccessibilityIdentifier("card");
    screen->view()->addSubview(card_);

    auto title = std::make_shared<UIView>();
    title->setFrame({10, 10, 280, 30});
    title->setAccessibilityIdentifier("cardTitleRow");
    card_->addSubview(title);

    contact_ = std::make_shared<UIView>();
    contact_->setFrame({10, 50, 280, 140});
    contact_->setAccessibilityIdentifier("contactView");
    card_->addSubview(contact_);
    auto avatar = std::make_shared<UIView>();
    avatar->setFrame({0, 0, 40, 40});
    avatar->setAccessibilityIdentifier("contactAvatar");
    contact_->addSubview(avatar);
    auto name = std::make_shared<UILabel>();
    name->setText("张三");
    name->setFrame({50, 0, 200, 40});
    name->setAccessibilityIdentifier("contactName");
    contact_->addSubview(name);
    auto buttons = std::make_shared<UIStackView>();
    buttons->setFrame({0, 60, 280, 40});
    contact_->addSubview(buttons);
    message_ = UIButton::make();
    message_->setTitle("发送消息");
    message_->setAccessibilityIdentifier("contactMessageButton");
    // Both buttons raise the same counter; the table tells them apart by making one tap per case.
    message_->addAction(UIControlEventTouchUpInside, [this] { ++buttonTaps_; });
    buttons->addArrangedSubview(message_);
    // Lays the row out now, so the arranged button has its frame before the first tap.
    buttons->layoutIfNeeded();

    // A button straight on the card, outside the contact part.
    auto retry = UIButton::make();
    retry->setTitle("重试");
    // Covers the right part of the title row: the row spans x 10 to 290 and the button 200 to 280,
    // which leaves the row's middle at 150 free.
    retry->setFrame({200, 10, 80, 30});
    retry->setAccessibilityIdentifier("retryButton");
    retry->addAction(UIControlEventTouchUpInside, [this] { ++buttonTaps_; });
    card_->addSubview(retry);

    // The fixture owns the filter, so it outlives this constructor whatever hold the recognizer
    // has on its delegate.
    filter_ = std::make_shared<Filter>(contact_);
    auto tap =
        std::make_shared<UITapGestureRecognizer>([this](UIGestureRecognizer&) { ++cardTaps_; });
    tap->setDelegate(filter_);
    card_->addGestureRecognizer(tap);
    driver_.pump();
  }

  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIView> card_;
  std::shared_ptr<UIView> contact_;
  std::shared_ptr<UIButton> message_;
  std::shared_ptr<Filter> filter_;
  int cardTaps_ = 0;
  int buttonTaps_ = 0;
};

TEST_F(CardTouchTest, TheCardTakesTapsOutsideItsControlsAndContactPart) {
  const struct {
    const char* target;
    int cardTaps;
    int buttonTaps;
  } cases[] = {
      {"cardTitleRow", 1, 0},
      // Inside the contact part, however deep.
      {"contactView", 0, 0},
      {"contactAvatar", 0, 0},
      {"contactName", 0, 0},
      // A control handles its own tap, in the contact part or not.
      {"contactMessageButton", 0, 1},
      {"retryButton", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The cases share one card, so the counters go back to zero before each tap.
    cardTaps_ = buttonTaps_ = 0;
    ASSERT_TRUE(driver_.tap(c.target));
    EXPECT_EQ(cardTaps_, c.cardTaps);
    EXPECT_EQ(buttonTaps_, c.buttonTaps);
  }
}

TEST_F(CardTouchTest, NoViewOrNoContactPart) {
  // Without a touched view the walk has nothing to check and ends in acceptance.
  EXPECT_TRUE(cardTapAcceptsTouch(nullptr, contact_.get()));
  // The first subview is the avatar: neither it nor a view above it is a control, so without a
  // contact part the tap is allowed. The button on the next line is refused for being a control
  // itself.
  EXPECT_TRUE(cardTapAcceptsTouch(contact_->subviews().at(0).get(), nullptr));
  EXPECT_FALSE(cardTapAcceptsTouch(message_.get(), nullptr));
  // The contact part of another card is nothing to this one.
  auto other = std::make_shared<UIView>();
  EXPECT_TRUE(cardTapAcceptsTouch(contact_->subviews().at(0).get(), other.get()));
}

}  // namespace
