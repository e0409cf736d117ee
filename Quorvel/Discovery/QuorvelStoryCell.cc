/*
 * Builds a table row out of a bordered card, an avatar, a title, a time and a stack holding the
 * body text and an optional picture. The constructor creates the views and constraints once;
 * configure then fills them from a story, and prepareForReuse blanks them before the next one.
 * Images arrive later through callbacks, which hold the cell weakly and compare the story id they
 * were started for with configuredStoryId_. The card and the disclosure indicator sit outside the
 * constraints, so layoutSubviews places both by frame.
 */
#include "Quorvel/Discovery/QuorvelStoryCell.h"

#include <algorithm>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Discovery/QuorvelStoryImageLoad.h"
#include "Quorvel/Discovery/QuorvelStoryText.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

namespace {

constexpr char kAvatarPlaceholder[] = "person.crop.circle.fill";

// The card's insets in the cell, and the content's inside the card.
constexpr double kCardSide = 12;
constexpr double kCardEnd = 5;
constexpr double kInner = 12;

}  // namespace

QuorvelStoryCell::QuorvelStoryCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier),
      card_(std::make_shared<UIView>()),
      avatarView_(std::make_shared<UIImageView>(UIImage::systemImageNamed(kAvatarPlaceholder))),
      titleLabel_(std::make_shared<UILabel>()),
      timeLabel_(std::make_shared<UILabel>()),
      bodyLabel_(std::make_shared<UILabel>()),
      mediaView_(std::make_shared<UIImageView>()) {
  setSelectionStyle(UITableViewCellSelectionStyle::defaultStyle);
  setBackgroundColor(UIColor::clear());
  UIView& content = *contentView();
  content.setBackgroundColor(UIColor::clear());
  card_->setBackgroundColor(Theme::surface());
  card_->setCornerRadius(16);
  // One device pixel: at a scale of 3 the border is a third of a point wide.
  card_->setBorderWidth(1.0 / UIScreen::main().scale());
  card_->setBorderColor(Theme::separator());
  // The card is only a backdrop, so touches pass through it to the row.
  card_->setUserInteractionEnabled(false);

  avatarView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarView_->setClipsToBounds(true);
  // Half of the 40-point side set in the constraints below, which makes the avatar a circle;
  // change the two together.
  avatarView_->setCornerRadius(20);
  avatarView_->setTintColor(Theme::textTertiary());
  titleLabel_->setFont(Theme::semibold15());
  titleLabel_->setTextColor(Theme::textPrimary());
  timeLabel_->setFont(Theme::regular11());
  timeLabel_->setTextColor(Theme::textTertiary());
  bodyLabel_->setFont(Theme::regular13());
  bodyLabel_->setTextColor(Theme::textSecondary());
  bodyLabel_->setNumberOfLines(3);
  mediaView_->setContentMode(UIViewContentMode::scaleAspectFill);
  mediaView_->setClipsToBounds(true);
  mediaView_->setCornerRadius(10);
  mediaView_->setBackgroundColor(Theme::background());
  mediaView_->setTintColor(Theme::textTertiary());
  // Hidden until configure meets a photo or video, so a text story shows only its body in the
  // stack.
  mediaView_->setHidden(true);
  contentStack_ =
      std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{bodyLabel_, mediaView_});
  contentStack_->setAxis(UILayoutConstraintAxis::vertical);
  contentStack_->setAlignment(UIStackViewAlignment::leading);
  contentStack_->setSpacing(8);

  for (const std::shared_ptr<UIView>& view :
       {std::shared_ptr<UIView>(avatarView_), std::shared_ptr<UIView>(titleLabel_),
        std::shared_ptr<UIView>(timeLabel_), std::shared_ptr<UIView>(contentStack_)}) {
    // Without this the toolkit would turn each view's autoresizing mask into constraints that
    // conflict with the ones below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content.addSubview(view);
  }
  mediaView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  bodyLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Content starts 12 + 12 = 24 points from the row's sides and 5 + 12 = 17 from its top and
  // bottom, matching the frame layoutSubviews gives the card. The chain from the top edge through
  // title and stack to the bottom edge lets the text and picture determine the row's height.
  NSLayoutConstraint::activateConstraints({
      avatarView_->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(),
                                                           kCardSide + kInner),
      avatarView_->topAnchor().constraintEqualToAnchor(content.topAnchor(), kCardEnd + kInner),
      avatarView_->widthAnchor().constraintEqualToConstant(40),
      avatarView_->heightAnchor().constraintEqualToConstant(40),
      titleLabel_->leadingAnchor().constraintEqualToAnchor(avatarView_->trailingAnchor(), 10),
      titleLabel_->topAnchor().constraintEqualToAnchor(avatarView_->topAnchor(), 1),
      titleLabel_->trailingAnchor().constraintLessThanOrEqualToAnchor(timeLabel_->leadingAnchor(),
                                                                      -8),
      timeLabel_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(),
                                                           -(kCardSide + kInner)),
      timeLabel_->centerYAnchor().constraintEqualToAnchor(titleLabel_->centerYAnchor()),
      contentStack_->leadingAnchor().constraintEqualToAnchor(titleLabel_->leadingAnchor()),
      contentStack_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(),
                                                              -(kCardSide + kInner)),
      contentStack_->topAnchor().constraintEqualToAnchor(titleLabel_->bottomAnchor(), 5),
      contentStack_->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor(),
                                                            -(kCardEnd + kInner)),
      bodyLabel_->widthAnchor().constraintEqualToAnchor(contentStack_->widthAnchor()),
      mediaView_->widthAnchor().constraintEqualToConstant(82),
      mediaView_->heightAnchor().constraintEqualToConstant(62),
  });
}

void QuorvelStoryCell::layoutSubviews() {
  // The card spans the row, the disclosure indicator inside it; a cell
  // cannot hold views of its own before it is shared, so it joins here.
  if (!card_->superview()) insertSubview(card_, 0);
  // The base class runs before the frames below are set, because it places the indicator that the
  // loop then moves.
  UITableViewCell::layoutSubviews();
  const CGRect b = bounds();
  card_->setFrame({kCardSide, kCardEnd, std::max(0.0, b.width - 2 * kCardSide),
                   std::max(0.0, b.height - 2 * kCardEnd)});
  // The toolkit puts the disclosure indicator at the row's edge, which is
  // the card's border here: it moves inside the card.
  for (const std::shared_ptr<UIView>& view : subviews()) {
    // The card was just placed and the content view must keep the frame its constraints rely on;
    // what remains is treated as accessory.
    if (view == card_ || view == contentView()) continue;
    CGRect frame = view->frame();
    // In a row 375 wide, an indicator 10 wide gets x = 375 - 12 - 4 - 10 = 349, so it ends 4
    // points inside the card's right edge at 363.
    frame.x = b.width - kCardSide - 4 - frame.width;
    view->setFrame(frame);
  }
}

// Needs a cell already owned by a shared_ptr, so it cannot be called from the constructor.
std::weak_ptr<QuorvelStoryCell> QuorvelStoryCell::weakSelf() {
  return std::static_pointer_cast<QuorvelStoryCell>(shared_from_this());
}

void QuorvelStoryCell::configure(const QuorvelStory& story) {
  // Recorded before either load starts, since the callbacks compare against it.
  configuredStoryId_ = story.storyId;
  setAccessibilityIdentifier("story." + story.storyId);
  titleLabel_->setText(QuorvelStoryTitle(story));
  timeLabel_->setText(QuorvelStoryTimeText(story.createdAt));
  bodyLabel_->setText(QuorvelStoryBodyText(story));
  const QuorvelStoryContentType kind = story.kind();
  const bool media = kind != QuorvelStoryContentType::text;
  mediaView_->setHidden(!media);
  // The symbol stands in until the picture loads; template rendering lets it take the view's tint.
  mediaView_->setImage(
      UIImage::systemImageNamed(kind == QuorvelStoryContentType::video ? "play.rectangle" : "photo")
          ->withRenderingMode(UIImageRenderingMode::alwaysTemplate));

  std::weak_ptr<QuorvelStoryCell> weak = weakSelf();
  // The callbacks keep their own copy of the id, as the story reference may be gone when they run.
  const std::string storyId = story.storyId;
  // A story without an avatar leaves the image untouched and relies on prepareForReuse having put
  // the placeholder back.
  if (story.avatar) {
    LoadStoryImage(*story.avatar, [weak, storyId](QuorvelStoryImage image) {
      auto self = weak.lock();
      // If the cell moved from story "a" to "b", a late avatar for "a" finds "b" here and stops.
      if (!self || self->configuredStoryId_ != storyId) return;
      self->avatarView_->setImage(image ? image : UIImage::systemImageNamed(kAvatarPlaceholder));
    });
  }
  // The thumbnail wins over the full media. Both operands are lvalues of one type, so the
  // reference binds to the story's own field without a copy.
  const std::optional<std::string>& picture =
      story.thumbnailUrl ? story.thumbnailUrl : story.mediaUrl;
  if (picture) {
    LoadStoryImage(*picture, [weak, storyId](QuorvelStoryImage image) {
      auto self = weak.lock();
      // A failed load keeps the symbol set above, so no fallback is needed here.
      if (!self || self->configuredStoryId_ != storyId || !image) return;
      self->mediaView_->setImage(image);
    });
  }
  setAccessoryType(story.viewed ? UITableViewCellAccessoryType::none
                                : UITableViewCellAccessoryType::disclosureIndicator);
}

void QuorvelStoryCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  // An empty id makes loads still running for the old story fail their comparison, even before
  // configure is called again.
  configuredStoryId_.clear();
  setAccessibilityIdentifier("");
  titleLabel_->setText("");
  timeLabel_->setText("");
  bodyLabel_->setText("");
  avatarView_->setImage(UIImage::systemImageNamed(kAvatarPlaceholder));
  mediaView_->setImage(nullptr);
  mediaView_->setHidden(true);
  setAccessoryType(UITableViewCellAccessoryType::none);
}
