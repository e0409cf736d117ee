/*
 * Builds and fills one row of the conversation list. The constructor makes a fixed tree of nested
 * stacks inside a card, and configure then sets the parts that vary from row to row, since a cell
 * is reused and would otherwise show traces of the row before. The avatar takes its own path:
 * loadAvatar stores a placeholder and hands the address to the image binding, which calls back
 * into the image view. configure ends by marking the stacks for layout, because showing or hiding
 * a mark or badge changes the arrangement.
 */
#include "Quorvel/ConversationList/QuorvelConversationCell.h"

#include <vector>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

namespace {

// These feed both the size constraints and the corner radii below, so a changed side keeps its
// view round.
constexpr double kAvatarSide = 48;
constexpr double kDotSide = 11;
constexpr double kMarkSide = 13;

// The order of the views is the order on screen, leading to trailing or top to bottom.
std::shared_ptr<UIStackView> Stack(const std::vector<std::shared_ptr<UIView>>& views,
                                   UILayoutConstraintAxis axis, double spacing,
                                   UIStackViewAlignment alignment) {
  auto stack = std::make_shared<UIStackView>();
  stack->setAxis(axis);
  stack->setSpacing(spacing);
  stack->setAlignment(alignment);
  for (const auto& view : views) stack->addArrangedSubview(view);
  return stack;
}

// The toolkit's symbol set lacks the filled pin and bell: the nearest ones
// it has stand in.
std::shared_ptr<UIImage> Template(const std::string& symbol) {
  // Template rendering drops the symbol's own colours, so the image view's tint paints it. An
  // unknown name gives null; the view then stays without an image and configure asks again at the
  // next row that needs the mark.
  std::shared_ptr<UIImage> image = UIImage::systemImageNamed(symbol);
  return image ? image->withRenderingMode(UIImageRenderingMode::alwaysTemplate) : nullptr;
}

}  // namespace

// Members are set up in the order of their declaration, so the image view exists by the time the
// binding's callbacks capture it. The stacks are still null at that point and are built in the
// body, from the inside out.
QuorvelConversationCell::QuorvelConversationCell(UITableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView_(Constrained(std::make_shared<UIView>())),
      avatarContainerView_(Constrained(std::make_shared<UIView>())),
      avatarImageView_(Constrained(std::make_shared<UIImageView>())),
      presenceDotView_(Constrained(std::make_shared<UIView>())),
      titleLabel_(std::make_shared<UILabel>()),
      previewLabel_(std::make_shared<UILabel>()),
      dateLabel_(std::make_shared<UILabel>()),
      unreadLabel_(Constrained(std::make_shared<UILabel>())),
      topImageView_(Constrained(std::make_shared<UIImageView>())),
      silentImageView_(Constrained(std::make_shared<UIImageView>())),
      avatar_({
          [avatar = std::weak_ptr<UIImageView>(avatarImageView_)] {
            // A view that is already gone counts as showing no image. The pointer is weak so that
            // the callback does not keep the view alive.
            auto view = avatar.lock();
            return view && view->image() != nullptr;
          },
          // loadAvatar sets the placeholder before each show.
          [this] { avatarImageView_->setImage(placeholder_); },
          [avatar = std::weak_ptr<UIImageView>(avatarImageView_)](
              const QuorvelRemoteImageLoader::Image& image) {
            if (auto view = avatar.lock()) view->setImage(image);
          },
      }) {
  setAccessoryType(UITableViewCellAccessoryType::none);
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  cardView_->setBackgroundColor(Theme::surface());

  // The picture fills the square and whatever spills over is clipped; a radius of 24 on a side of
  // 48 makes it a circle.
  avatarImageView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarImageView_->setCornerRadius(kAvatarSide / 2);
  avatarImageView_->setClipsToBounds(true);
  presenceDotView_->setBackgroundColor(Theme::success());
  presenceDotView_->setCornerRadius(kDotSide / 2);
  // The white ring sets the dot off from the avatar beneath. With 2 on either side, 11 - 4 = 7 of
  // the coloured disc remains across.
  presenceDotView_->setBorderWidth(2);
  presenceDotView_->setBorderColor(UIColor::white());
  presenceDotView_->setClipsToBounds(true);
  presenceDotView_->setHidden(true);
  avatarContainerView_->addSubview(avatarImageView_);
  // Added after the image, so the dot lies on top of it. Clipping is set on the image view and not
  // on the container, so the circle does not cut into the dot.
  avatarContainerView_->addSubview(presenceDotView_);

  titleLabel_->setFont(Theme::semibold16());
  titleLabel_->setTextColor(Theme::textPrimary());
  previewLabel_->setFont(Theme::regular14());
  previewLabel_->setTextColor(Theme::textSecondary());
  previewLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
  textStack_ = Constrained(Stack({titleLabel_, previewLabel_}, UILayoutConstraintAxis::vertical, 4,
                                 UIStackViewAlignment::fill));
  // A long title or preview gives way, never the day label or the badge.
  textStack_->setContentCompressionResistancePriority(UILayoutPriorityDefaultLow,
                                                      UILayoutConstraintAxis::horizontal);

  // The pin's and the bell's images are set when a row first shows them:
  // most rows show neither.
  topImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  topImageView_->setTintColor(Theme::accent());
  silentImageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  silentImageView_->setTintColor(Theme::textSecondary());
  // The two marks share a stack of their own, so that configure can hide them as one and leave no
  // empty line above the day.
  statusStack_ = Stack({topImageView_, silentImageView_}, UILayoutConstraintAxis::horizontal, 4,
                       UIStackViewAlignment::center);

  dateLabel_->setFont(Theme::regular12());
  dateLabel_->setTextColor(Theme::textSecondary());
  dateLabel_->setTextAlignment(NSTextAlignment::right);
  unreadLabel_->setFont(Theme::medium11());
  unreadLabel_->setTextColor(UIColor::white());
  unreadLabel_->setTextAlignment(NSTextAlignment::center);
  unreadLabel_->setBackgroundColor(Theme::danger());
  // Half of the fixed height of 18: one digit gives a circle, while "99+" may widen it into a
  // pill.
  unreadLabel_->setCornerRadius(9);
  unreadLabel_->setClipsToBounds(true);
  unreadLabel_->setHidden(true);
  // Hidden views take neither room nor spacing in a stack, so a read row without marks shrinks to
  // the day label alone.
  metaStack_ = Stack({statusStack_, dateLabel_, unreadLabel_}, UILayoutConstraintAxis::vertical, 7,
                     UIStackViewAlignment::trailing);

  rowStack_ =
      Constrained(Stack({avatarContainerView_, textStack_, metaStack_},
                        UILayoutConstraintAxis::horizontal, 12, UIStackViewAlignment::center));
  // Touches pass through the row's content, leaving the tap to the cell.
  rowStack_->setUserInteractionEnabled(false);

  // The views must be joined into one tree before the constraints are activated, as a constraint
  // needs a common ancestor for both its ends.
  contentView()->addSubview(cardView_);
  cardView_->addSubview(rowStack_);
  UIView& content = *contentView();
  UIView& container = *avatarContainerView_;
  // The row's height follows from its content: the avatar alone asks for 8 + 48 + 8 = 64, and a
  // taller text or meta column pushes it further.
  NSLayoutConstraint::activateConstraints({
      cardView_->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      cardView_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      cardView_->topAnchor().constraintEqualToAnchor(content.topAnchor()),
      cardView_->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      container.widthAnchor().constraintEqualToConstant(kAvatarSide),
      container.heightAnchor().constraintEqualToConstant(kAvatarSide),
      avatarImageView_->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
      avatarImageView_->trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
      avatarImageView_->topAnchor().constraintEqualToAnchor(container.topAnchor()),
      avatarImageView_->bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
      presenceDotView_->widthAnchor().constraintEqualToConstant(kDotSide),
      presenceDotView_->heightAnchor().constraintEqualToConstant(kDotSide),
      presenceDotView_->trailingAnchor().constraintEqualToAnchor(container.trailingAnchor(), -1),
      presenceDotView_->bottomAnchor().constraintEqualToAnchor(container.bottomAnchor(), -1),
      topImageView_->widthAnchor().constraintEqualToConstant(kMarkSide),
      topImageView_->heightAnchor().constraintEqualToConstant(kMarkSide),
      silentImageView_->widthAnchor().constraintEqualToConstant(kMarkSide),
      silentImageView_->heightAnchor().constraintEqualToConstant(kMarkSide),
      unreadLabel_->widthAnchor().constraintGreaterThanOrEqualToConstant(18),
      unreadLabel_->heightAnchor().constraintEqualToConstant(18),
      rowStack_->leadingAnchor().constraintEqualToAnchor(cardView_->leadingAnchor(), 16),
      rowStack_->trailingAnchor().constraintEqualToAnchor(cardView_->trailingAnchor(), -16),
      rowStack_->topAnchor().constraintEqualToAnchor(cardView_->topAnchor(), 8),
      rowStack_->bottomAnchor().constraintEqualToAnchor(cardView_->bottomAnchor(), -8),
  });
}

std::string QuorvelConversationCell::unreadBadgeText(int64_t unreadCount) {
  // A count of -3 becomes "0", a text that configure keeps hidden because it shows the badge from
  // 1 upwards.
  const int64_t n = unreadCount < 0 ? 0 : unreadCount;
  return n < 100 ? std::to_string(n) : "99+";
}

// Sets both states of each mark, dot and colour, not just the one that differs from the default,
// because the previous row's values are still in the views.
void QuorvelConversationCell::configure(const QuorvelConversationItem& item,
                                        const std::string& title, std::optional<bool> online,
                                        bool typing) {
  loadAvatar(item.avatarURL, Theme::defaultAvatarImage(item.targetId));

  // The dot needs a conversation of type 0 and a known state. A peer known to be offline still
  // gets a dot, in the secondary text colour; an unknown state gets none.
  const bool showsDot = item.conversationType == 0 && online.has_value();
  presenceDotView_->setHidden(!showsDot);
  if (showsDot) {
    presenceDotView_->setBackgroundColor(*online ? Theme::success() : Theme::textSecondary());
  }

  titleLabel_->setText(title);
  // A timestamp below 1 means no activity to date, so the label is left blank.
  dateLabel_->setText(item.timestamp < 1 ? "" : Theme::dayLabelText(item.timestamp));

  const std::string badge = unreadBadgeText(item.unreadCount);
  unreadLabel_->setText(badge);
  unreadLabel_->setHidden(item.unreadCount < 1);
  // Spoken from the same text as the badge, so 250 unread reads as "99+" here too. The empty
  // string clears the value of an earlier row.
  setAccessibilityValue(item.unreadCount >= 1 ? "有 " + badge + " 条未读消息" : "");

  // The image is made once per cell and kept; later rows merely hide or show the view.
  if (item.isTop && !topImageView_->image()) topImageView_->setImage(Template("pin.fill"));
  if (item.isSilent && !silentImageView_->image()) {
    silentImageView_->setImage(Template("bell.slash.fill"));
  }
  topImageView_->setHidden(!item.isTop);
  silentImageView_->setHidden(!item.isSilent);
  statusStack_->setHidden(!item.isTop && !item.isSilent);

  // A draft wins over typing, and typing over the last message. Trimming serves the test alone: a
  // draft of blanks counts as none, but a real one is shown with its own spaces.
  if (!QuorvelTrimmed(item.draft).empty()) {
    previewLabel_->setText("草稿  " + item.draft);
    previewLabel_->setTextColor(Theme::accent());
  } else if (typing) {
    previewLabel_->setText(item.conversationType == 1 ? "有人正在输入…" : "正在输入…");
    previewLabel_->setTextColor(Theme::accent());
  } else {
    // Falls back to the target id, so that a conversation without a message does not show an empty
    // line. The colour is set back as well, since a draft or typing row leaves the accent behind.
    previewLabel_->setText(item.preview.empty() ? item.targetId : item.preview);
    previewLabel_->setTextColor(Theme::textSecondary());
  }
  relayout();
}

void QuorvelConversationCell::loadAvatar(const std::optional<std::string>& url,
                                         std::shared_ptr<UIImage> placeholder) {
  // Kept in a member because the binding asks for it through a callback that takes no argument.
  // For an address that is blank after trimming no load starts, and this image stays.
  placeholder_ = std::move(placeholder);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::keep);
}

// Stacks place their views only when resized: a shown or hidden mark or
// badge would otherwise keep the old arrangement.
void QuorvelConversationCell::relayout() {
  // Each nested stack is marked by itself, from the marks outwards to the row, because marking an
  // outer one would not mark those inside it.
  for (const auto& stack : {statusStack_, metaStack_, textStack_, rowStack_}) {
    stack->setNeedsLayout();
  }
  setNeedsLayout();
}

void QuorvelConversationCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  // Makes the binding forget its address. Otherwise a next row with the same address would count
  // as unchanged and keep the image that is cleared just below. Title, preview, day and marks need
  // no clearing, as configure overwrites them.
  avatar_.reset();
  avatarImageView_->setImage(nullptr);
  unreadLabel_->setText("");
  unreadLabel_->setHidden(true);
  setAccessibilityValue("");
}

void QuorvelConversationCell::setSelected(bool selected, bool animated) {
  UITableViewCell::setSelected(selected, animated);
  // The card covers the whole cell and the cell itself is clear, so selection has to show on the
  // card. configure leaves this colour alone.
  cardView_->setBackgroundColor(selected ? Theme::background() : Theme::surface());
}
