/*
 * Shows one story's title, time and full text on a scrolling card under a close button.
 * viewDidLoad makes the views once from the held story and then runs the layout pass itself.
 * viewDidLayoutSubviews sets the frames by hand from the current bounds, so it can run again at
 * another size. It measures the two text blocks first, because the card's height and the scroll
 * range follow from them.
 */
#include "Quorvel/Discovery/QuorvelStoryTextViewController.h"

#include <algorithm>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Discovery/QuorvelStoryText.h"
#include "platform/uikit/label.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

void QuorvelStoryTextViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(Theme::background());
  view()->setAccessibilityIdentifier("storyTextDetail");

  closeButton_ = UIButton::make(UIButtonType::system);
  closeButton_->setImage(UIImage::systemImageNamed("xmark.circle.fill"));
  closeButton_->setTintColor(Theme::textSecondary());
  closeButton_->setAccessibilityLabel("关闭");
  closeButton_->setAccessibilityIdentifier("storyTextDetailCloseButton");
  // The controller owns the button and the button holds this action, so a strong capture would
  // keep both alive in a cycle.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  closeButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->dismiss(true);
  });

  auto title = std::make_shared<UILabel>();
  title->setFont(Theme::semibold15());
  title->setTextColor(Theme::textPrimary());
  title->setText(QuorvelStoryTitle(story_));
  title->setAccessibilityIdentifier("storyTextDetailTitle");
  auto time = std::make_shared<UILabel>();
  time->setFont(Theme::regular11());
  time->setTextColor(Theme::textTertiary());
  time->setText(QuorvelStoryTimeText(story_.createdAt));
  auto header = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{title, time});
  header->setAxis(UILayoutConstraintAxis::vertical);
  header->setSpacing(3);
  header->setAlignment(UIStackViewAlignment::fill);
  header_ = header;
  auto body = std::make_shared<UILabel>();
  body->setFont(Theme::regular15());
  body->setTextColor(Theme::textPrimary());
  // Zero lifts the line limit, so the text wraps and its full height is measured during layout.
  body->setNumberOfLines(0);
  body->setText(story_.text.value_or(""));
  body->setAccessibilityIdentifier("storyTextDetailBody");
  body_ = body;

  card_ = std::make_shared<UIView>();
  card_->setBackgroundColor(Theme::surface());
  card_->setCornerRadius(18);
  // One device pixel: at a screen scale of 3 the border is a third of a point wide.
  card_->setBorderWidth(1.0 / UIScreen::main().scale());
  card_->setBorderColor(Theme::separator());
  card_->addSubview(header_);
  card_->addSubview(body_);
  scrollView_ = std::make_shared<UIScrollView>();
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setAccessibilityIdentifier("storyTextDetailScrollView");
  scrollView_->addSubview(card_);
  view()->addSubview(closeButton_);
  view()->addSubview(scrollView_);
  viewDidLayoutSubviews();
}

void QuorvelStoryTextViewController::viewDidLayoutSubviews() {
  // Layout may run before viewDidLoad has made the views. The scroll view is made last, so once it
  // exists the others do too.
  if (!scrollView_) return;
  const CGRect b = view()->bounds();
  closeButton_->setFrame({b.width - 16 - 32, 12, 32, 32});
  const double top = 12 + 32 + 12;
  // The top is 56 points down, below the button, and 20 points stay free at the bottom. A view
  // lower than 76 points gets height 0 instead of a negative one.
  scrollView_->setFrame({0, top, b.width, std::max(0.0, b.height - top - 20)});
  // The card is 32 points narrower than the scroll view: only the height
  // can outgrow it.
  const double cardWidth = std::max(0.0, b.width - 32);
  // Another 16 points of padding on each side: a 390-point view gives a 358-point card and 326
  // points for the text.
  const double inner = std::max(0.0, cardWidth - 32);
  const double headerHeight = header_->sizeThatFits({inner, 10000}).height;
  const double bodyHeight = body_->sizeThatFits({inner, 100000}).height;
  header_->setFrame({16, 16, inner, headerHeight});
  body_->setFrame({16, 16 + headerHeight + 16, inner, bodyHeight});
  // A header of 34 and a body of 100 give 16 + 34 + 16 + 100 + 18 = 184, which is also the scroll
  // height.
  const double cardHeight = 16 + headerHeight + 16 + bodyHeight + 18;
  card_->setFrame({16, 0, cardWidth, cardHeight});
  scrollView_->setContentSize({b.width, cardHeight});
}
