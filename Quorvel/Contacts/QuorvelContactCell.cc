/*
 * Builds one contact row and keeps its moving parts in step. The constructor makes the views,
 * layers and constraints once; later calls only change their state, and the texts and flags are
 * set from outside through the accessors. Avatar images arrive through avatar_, whose callbacks
 * write into the image view, so a reused cell has to reset that binding before it clears the
 * image. The gradient ring is made of layers, which follow no constraints, and layoutSubviews
 * therefore fits them to the ring view on each pass.
 */
#include "Quorvel/Contacts/QuorvelContactCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

namespace {

constexpr double kAvatarSide = 42;
// The ring view reaches 3 points beyond the avatar on each side, so it measures 42 + 2 * 3 = 48
// points.
constexpr double kRingOutset = 3;
// Equal to the outset, so the stroke fills exactly the gap between the avatar's edge and the ring
// view's edge. A wider one would run under the avatar, which is drawn on top.
constexpr double kRingWidth = 3;

template <class View>
std::shared_ptr<View> Constrained(std::shared_ptr<View> view) {
  return ContactsConstrained(std::move(view));
}

}  // namespace

// The avatar binding's callbacks capture the image view, so avatarImageView_ has to be made before
// avatar_. Members are initialized in the order in which the class declares them, whatever the
// order written here.
QuorvelContactCell::QuorvelContactCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView_(Constrained(std::make_shared<UIView>())),
      storyRingView_(Constrained(std::make_shared<UIView>())),
      storyGradientLayer_(std::make_shared<CAGradientLayer>()),
      storyGradientMask_(std::make_shared<CAShapeLayer>()),
      avatarImageView_(Constrained(std::make_shared<UIImageView>())),
      nameLabel_(std::make_shared<UILabel>()),
      verifiedBadgeImageView_(Constrained(std::make_shared<UIImageView>())),
      typeIconImageView_(Constrained(std::make_shared<UIImageView>())),
      subtitleLabel_(std::make_shared<UILabel>()),
      presenceDotView_(Constrained(std::make_shared<UIView>())),
      avatar_({
          [avatar = std::weak_ptr<UIImageView>(avatarImageView_)] {
            // Tells the binding whether an image is on show; a view that no longer exists counts
            // as having none.
            auto view = avatar.lock();
            return view && view->image() != nullptr;
          },
          // configureAvatar sets the placeholder before each show.
          [this] { avatarImageView_->setImage(placeholder_); },
          [avatar = std::weak_ptr<UIImageView>(avatarImageView_)](
              const QuorvelRemoteImageLoader::Image& image) {
            // The weak pointer lets an image that arrives after the view has gone be dropped.
            if (auto view = avatar.lock()) view->setImage(image);
          },
      }) {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  cardView_->setBackgroundColor(Theme::surface());

  // 42 / 2 + 3 + 1 = 25, one point more than half the ring's side; the avatar's radius below
  // follows the same pattern with 22 for a side of 42.
  storyRingView_->setCornerRadius(kAvatarSide / 2 + kRingOutset + 1);
  storyRingView_->setHidden(true);
  storyRingView_->setUserInteractionEnabled(false);
  // As a sublayer of the ring view the gradient disappears along with it. Its own hidden flag
  // matters only while the ring view shows, where it chooses between the gradient and the plain
  // border.
  storyRingView_->layer().addSublayer(storyGradientLayer_);
  // The system pink, orange and purple, from the bottom-leading corner.
  storyGradientLayer_->setColors(
      {UIColor::fromHex(0xFF2D55), UIColor::fromHex(0xFF9500), UIColor::fromHex(0xAF52DE)});
  storyGradientLayer_->setStartPoint({0.1, 0.9});
  storyGradientLayer_->setEndPoint({0.9, 0.1});
  storyGradientLayer_->setMask(storyGradientMask_);
  storyGradientLayer_->setHidden(true);

  avatarImageView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarImageView_->setCornerRadius(kAvatarSide / 2 + 1);
  // Needed with the aspect fill above: an image that is not square overflows the view, and without
  // clipping it would also ignore the round corners.
  avatarImageView_->setClipsToBounds(true);

  nameLabel_->setFont(Theme::medium15());
  nameLabel_->setTextColor(Theme::textPrimary());

  // Rendered as original, the badge keeps its own colours and takes no tint, unlike the type icon
  // below.
  verifiedBadgeImageView_->setImage(UIImage::imageNamed("icon_verified_badge")
                                        ->withRenderingMode(UIImageRenderingMode::alwaysOriginal));
  verifiedBadgeImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  verifiedBadgeImageView_->setHidden(true);
  verifiedBadgeImageView_->setAccessibilityLabel("已认证");

  typeIconImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  typeIconImageView_->setTintColor(Theme::textSecondary());
  typeIconImageView_->setAccessibilityLabel("联系人类型");

  subtitleLabel_->setFont(Theme::regular13());
  subtitleLabel_->setTextColor(Theme::textSecondary());
  // Cutting in the middle keeps both the start and the end of a long line readable.
  subtitleLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);

  presenceDotView_->setCornerRadius(4);
  presenceDotView_->setBorderWidth(2);
  // The border is drawn inside the bounds, so the 10-point dot keeps 10 - 2 * 2 = 6 points of
  // colour within a white rim that sets it off from the avatar.
  presenceDotView_->setBorderColor(UIColor::white());
  presenceDotView_->setClipsToBounds(true);
  presenceDotView_->setHidden(true);

  // The spacer takes the row's spare width, so the badge follows the name.
  nameRow_ = ContactsStack({nameLabel_, verifiedBadgeImageView_, std::make_shared<UIView>()},
                           UILayoutConstraintAxis::horizontal, 4, UIStackViewAlignment::center);
  textStack_ =
      Constrained(ContactsStack({nameRow_, subtitleLabel_}, UILayoutConstraintAxis::vertical, 3));
  textStack_->setUserInteractionEnabled(false);

  contentView()->addSubview(cardView_);
  // Later subviews are drawn over earlier ones: the ring has to come before the avatar to lie
  // behind it, and the presence dot after it to sit on its corner.
  for (const std::shared_ptr<UIView>& view : std::vector<std::shared_ptr<UIView>>{
           storyRingView_, avatarImageView_, textStack_, presenceDotView_, typeIconImageView_}) {
    cardView_->addSubview(view);
  }
  UIView& content = *contentView();
  // Kept as a member because setTrailingInset changes its constant later.
  typeIconTrailing_ = typeIconImageView_->trailingAnchor().constraintEqualToAnchor(
      cardView_->trailingAnchor(), -16);
  // Activated only after all the views are in the tree, since a constraint needs a common ancestor
  // for its two views. Across the card, the texts start at 16 + 42 + 12 = 70 points and end 16 +
  // 14 + 10 = 40 points before the trailing edge when no inset is set.
  NSLayoutConstraint::activateConstraints({
      cardView_->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      cardView_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      cardView_->topAnchor().constraintEqualToAnchor(content.topAnchor()),
      cardView_->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      storyRingView_->leadingAnchor().constraintEqualToAnchor(avatarImageView_->leadingAnchor(),
                                                              -kRingOutset),
      storyRingView_->trailingAnchor().constraintEqualToAnchor(avatarImageView_->trailingAnchor(),
                                                               kRingOutset),
      storyRingView_->topAnchor().constraintEqualToAnchor(avatarImageView_->topAnchor(),
                                                          -kRingOutset),
      storyRingView_->bottomAnchor().constraintEqualToAnchor(avatarImageView_->bottomAnchor(),
                                                             kRingOutset),
      avatarImageView_->leadingAnchor().constraintEqualToAnchor(cardView_->leadingAnchor(), 16),
      avatarImageView_->centerYAnchor().constraintEqualToAnchor(cardView_->centerYAnchor()),
      avatarImageView_->widthAnchor().constraintEqualToConstant(kAvatarSide),
      avatarImageView_->heightAnchor().constraintEqualToConstant(kAvatarSide),
      textStack_->leadingAnchor().constraintEqualToAnchor(avatarImageView_->trailingAnchor(), 12),
      textStack_->trailingAnchor().constraintEqualToAnchor(typeIconImageView_->leadingAnchor(),
                                                           -10),
      textStack_->centerYAnchor().constraintEqualToAnchor(cardView_->centerYAnchor()),
      presenceDotView_->trailingAnchor().constraintEqualToAnchor(avatarImageView_->trailingAnchor(),
                                                                 2),
      presenceDotView_->bottomAnchor().constraintEqualToAnchor(avatarImageView_->bottomAnchor(), 2),
      presenceDotView_->widthAnchor().constraintEqualToConstant(10),
      presenceDotView_->heightAnchor().constraintEqualToConstant(10),
      verifiedBadgeImageView_->widthAnchor().constraintEqualToConstant(16),
      verifiedBadgeImageView_->heightAnchor().constraintEqualToConstant(16),
      typeIconTrailing_,
      typeIconImageView_->centerYAnchor().constraintEqualToAnchor(cardView_->centerYAnchor()),
      typeIconImageView_->widthAnchor().constraintEqualToConstant(14),
      typeIconImageView_->heightAnchor().constraintEqualToConstant(14),
  });
}

void QuorvelContactCell::configureAvatar(const std::optional<std::string>& url,
                                         std::shared_ptr<UIImage> placeholder) {
  // Stored before show, which may ask for the placeholder at once; in the other order a row could
  // get the placeholder of the row before it.
  placeholder_ = std::move(placeholder);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::keep);
}

// Gives one of three looks: no ring without stories, whatever the second flag says; the gradient
// with no border while a story is unviewed; a plain 2-point border in the separator colour once
// all are viewed. Each call sets both parts, so no look leaves traces in the next.
void QuorvelContactCell::applyStoryRing(bool hasStories, bool hasUnviewedStories) {
  storyRingView_->setHidden(!hasStories);
  storyRingView_->setBorderWidth(hasStories && !hasUnviewedStories ? 2 : 0);
  storyRingView_->setBorderColor(Theme::separator());
  storyGradientLayer_->setHidden(!(hasStories && hasUnviewedStories));
}

// Works from the outside in, because each level gets its width from the one around it: the card
// sizes the text stack, and the stack sizes the name row. Each view is marked first, as
// layoutIfNeeded does nothing for a view with no layout pending.
void QuorvelContactCell::relayoutTexts() {
  cardView_->setNeedsLayout();
  cardView_->layoutIfNeeded();
  textStack_->setNeedsLayout();
  textStack_->layoutIfNeeded();
  nameRow_->setNeedsLayout();
  nameRow_->layoutIfNeeded();
}

void QuorvelContactCell::setTrailingInset(double inset) {
  // The inset adds to the usual 16 points: 0 gives -16 and 20 gives -36. The texts move too, being
  // tied to the icon's leading edge. An unchanged value is skipped, so it causes no new layout.
  if (typeIconTrailing_->constant() != -16 - inset) typeIconTrailing_->setConstant(-16 - inset);
}

void QuorvelContactCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect ring = storyRingView_->bounds();
  storyGradientLayer_->setFrame(ring);
  storyGradientMask_->setFrame(ring);
  // Only the stroke lets the gradient through: a ring along the outer edge.
  const double inset = kRingWidth / 2;
  // The stroke is centred on its path, so the path is moved in by half the width. For a ring of 48
  // points the inset is 1.5 and the oval 45 wide, and the stroke covers the outermost 3 points
  // without being cut off.
  storyGradientMask_->setPath(
      UIBezierPath::ovalInRect({inset, inset, ring.width - 2 * inset, ring.height - 2 * inset}));
  // A mask goes by opacity alone: the clear fill hides the gradient's middle, and the opaque
  // stroke shows it. White has no meaning here beyond being opaque.
  storyGradientMask_->setFillColor(UIColor::clear());
  storyGradientMask_->setStrokeColor(UIColor::white());
  storyGradientMask_->setLineWidth(kRingWidth);
}

void QuorvelContactCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  // Goes before the image is cleared, so that the old row's load is let go before the view is
  // emptied for the next one.
  avatar_.reset();
  avatarImageView_->setImage(nullptr);
  nameLabel_->setText("");
  verifiedBadgeImageView_->setHidden(true);
  typeIconImageView_->setImage(nullptr);
  subtitleLabel_->setText("");
  // The subtitle is visible by default, whereas the badge, dot and ring are hidden by default. The
  // trailing inset is not touched here and carries over to the next row.
  subtitleLabel_->setHidden(false);
  setAccessibilityLabel("");
  setAccessibilityValue("");
  presenceDotView_->setHidden(true);
  storyRingView_->setHidden(true);
  storyRingView_->setBorderWidth(0);
  storyGradientLayer_->setHidden(true);
}

void QuorvelContactCell::setSelected(bool selected, bool animated) {
  UITableViewCell::setSelected(selected, animated);
  // The card covers the whole content view, so a selection has to show in the card's own colour.
  // The colour changes at once, even when |animated| is true.
  cardView_->setBackgroundColor(selected ? Theme::background() : Theme::surface());
}
