/*
 * Draws one tappable tray item and passes its taps on through callbacks. make constructs the
 * object and then runs setupViews, which styles the views, nests the avatar in the ring, registers
 * the tap action and starts the avatar load. layoutSubviews places everything from fixed sizes,
 * centring the ring in the current width. A tap goes through handleTap, which logs before it calls
 * onTap.
 */
#include "Quorvel/Discovery/QuorvelStoryTrayItemView.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Discovery/QuorvelStoryImageLoad.h"
#include "platform/uikit/bezier_path.h"

using namespace platform::uikit;

namespace {

constexpr double kAvatar = 56;
constexpr double kBadge = 20;

// Template rendering makes the symbol take the tint colour that setupViews gives the avatar view.
// It stands in both before an avatar arrives and when a load yields no image.
std::shared_ptr<UIImage> Placeholder() {
  return UIImage::systemImageNamed("person.crop.circle.fill")
      ->withRenderingMode(UIImageRenderingMode::alwaysTemplate);
}

}  // namespace

QuorvelStoryTrayItemView::QuorvelStoryTrayItemView(const std::string& title, bool hasUnseenStories,
                                                   bool isAddItem)
    : UIButton(UIButtonType::custom),
      ringView_(std::make_shared<UIView>()),
      avatarView_(std::make_shared<UIImageView>(Placeholder())),
      trayTitleLabel_(std::make_shared<UILabel>()),
      addBadge_(std::make_shared<UILabel>()),
      gradientLayer_(std::make_shared<CAGradientLayer>()),
      gradientMask_(std::make_shared<CAShapeLayer>()),
      hasUnseen_(hasUnseenStories),
      isAdd_(isAddItem) {
  trayTitleLabel_->setText(title);
  setAccessibilityLabel(title);
  // Unseen stories win over the add state, so an item made with both flags is read out as unread.
  setAccessibilityValue(hasUnseenStories ? "未读动态" : isAddItem ? "发布动态" : "已读动态");
  setIsAccessibilityElement(true);
}

std::shared_ptr<QuorvelStoryTrayItemView> QuorvelStoryTrayItemView::make(
    const std::string& title, const std::optional<std::string>& avatar, bool hasUnseenStories,
    bool isAddItem) {
  // Set up once made: a view being made cannot be its subviews' superview.
  auto item = std::make_shared<QuorvelStoryTrayItemView>(title, hasUnseenStories, isAddItem);
  item->setupViews(avatar);
  return item;
}

void QuorvelStoryTrayItemView::setupViews(const std::optional<std::string>& avatar) {
  ringView_->setBackgroundColor(Theme::background());
  ringView_->setCornerRadius(kRing / 2);
  ringView_->setUserInteractionEnabled(false);
  gradientLayer_->setColors(
      {UIColor::fromHex(0xFF2D55), UIColor::fromHex(0xFF9500), UIColor::fromHex(0xAF52DE)});
  gradientLayer_->setStartPoint({0.1, 0.9});
  gradientLayer_->setEndPoint({0.9, 0.1});
  gradientMask_->setFillColor(UIColor::clear());
  gradientMask_->setStrokeColor(UIColor::black());
  gradientMask_->setLineWidth(3);
  // Only the mask's opaque parts let the gradient through: the 3-point stroke shows as a coloured
  // ring and the clear fill hides the middle. The stroke's black is never seen as a colour.
  gradientLayer_->setMask(gradientMask_);
  ringView_->layer().addSublayer(gradientLayer_);
  if (hasUnseen_) {
    gradientLayer_->setHidden(false);
  } else {
    // With nothing unseen, a plain 2-point border takes the place of the gradient ring.
    gradientLayer_->setHidden(true);
    ringView_->setBorderWidth(2);
    ringView_->setBorderColor(Theme::separator());
  }

  avatarView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarView_->setClipsToBounds(true);
  avatarView_->setCornerRadius(kAvatar / 2);
  avatarView_->setTintColor(Theme::textTertiary());
  avatarView_->setUserInteractionEnabled(false);
  trayTitleLabel_->setFont(Theme::regular11());
  trayTitleLabel_->setTextColor(Theme::textPrimary());
  trayTitleLabel_->setTextAlignment(NSTextAlignment::center);
  trayTitleLabel_->setNumberOfLines(1);
  trayTitleLabel_->setUserInteractionEnabled(false);
  addBadge_->setText("+");
  addBadge_->setFont(UIFont::boldSystemFont(15));
  addBadge_->setTextColor(UIColor::white());
  addBadge_->setTextAlignment(NSTextAlignment::center);
  addBadge_->setBackgroundColor(Theme::accent());
  addBadge_->setCornerRadius(kBadge / 2);
  addBadge_->setClipsToBounds(true);
  addBadge_->setBorderWidth(2);
  // A border in the background colour reads as a gap between the badge and the ring it overlaps.
  addBadge_->setBorderColor(Theme::background());
  addBadge_->setHidden(!isAdd_);
  addBadge_->setUserInteractionEnabled(false);

  addSubview(ringView_);
  ringView_->addSubview(avatarView_);
  addSubview(trayTitleLabel_);
  addSubview(addBadge_);
  setFrame({0, 0, kWidth, kHeight});

  // weak_from_this needs a shared_ptr that already owns the item, so this cannot move into the
  // constructor. The item holds its own action, and the weak pointer avoids a cycle.
  std::weak_ptr<UIView> weak = weak_from_this();
  addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelStoryTrayItemView>(weak.lock())) {
      self->handleTap();
    }
  });
  if (avatar) {
    // The load holds the image view only weakly, so a late result for a discarded item is dropped.
    std::weak_ptr<UIImageView> view = avatarView_;
    LoadStoryImage(*avatar, [view](QuorvelStoryImage image) {
      if (auto shown = view.lock()) shown->setImage(image ? image : Placeholder());
    });
  }
}

void QuorvelStoryTrayItemView::layoutSubviews() {
  UIButton::layoutSubviews();
  const CGRect b = bounds();
  // At the fixed width of 74 the ring starts at x = (74 - 68) / 2 = 3.
  const CGRect ring{(b.width - kRing) / 2, 0, kRing, kRing};
  ringView_->setFrame(ring);
  // The avatar is a subview of the ring, so this is in the ring's coordinates: (68 - 56) / 2
  // leaves 6 points all round.
  avatarView_->setFrame({(kRing - kAvatar) / 2, (kRing - kAvatar) / 2, kAvatar, kAvatar});
  gradientLayer_->setFrame(ringView_->bounds());
  gradientMask_->setFrame(ringView_->bounds());
  // A stroke is centred on its path. Insetting by 1.5, half the line width, keeps its outer edge
  // on the 68-point ring bounds instead of being cut off there.
  gradientMask_->setPath(UIBezierPath::ovalInRect({1.5, 1.5, kRing - 3, kRing - 3}));
  // The title starts at 0 + 68 + 7 = 75 and ends at 91, within the item's height of 102.
  trayTitleLabel_->setFrame({0, ring.y + kRing + 7, b.width, 16});
  // The badge's trailing and bottom edges stand 2 points beyond the ring's.
  addBadge_->setFrame({ring.x + kRing + 2 - kBadge, ring.y + kRing + 2 - kBadge, kBadge, kBadge});
}

void QuorvelStoryTrayItemView::handleTap() {
  // Either callback may be unset. The logged title is the accessibility label, which the
  // constructor sets from the same text as the visible label.
  if (log) log("Stories tray item tapped title=" + accessibilityLabel());
  if (onTap) onTap();
}

std::string QuorvelStoryTrayItemView::displayedText() const { return trayTitleLabel_->text(); }

void QuorvelStoryTrayItemView::stateDidChange() {
  UIButton::stateDidChange();
  setAlpha(isHighlighted() ? 0.7 : 1.0);
}
