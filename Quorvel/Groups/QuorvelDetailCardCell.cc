/*
 * Draws a detail row as a card with an icon tile, two lines of text and a chevron. The constructor
 * runs setupViews once for whatever is the same in both looks: sizes, fonts and constraints.
 * fillNormal and fillDestructive then choose the colours and pass them to the private fill, which
 * writes the changing properties. Since both looks end in that one method, a property added there
 * must get a value from each of them.
 */
#include "Quorvel/Groups/QuorvelDetailCardCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

namespace {

// Creates a view placed by constraints alone. Left on, the autoresizing mask would be turned into
// constraints of its own that clash with the ones below. The two labels are made without it
// because a UIStackView switches the mask off for its arranged views.
template <class View>
std::shared_ptr<View> Make() {
  auto view = std::make_shared<View>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

}  // namespace

QuorvelDetailCardCell::QuorvelDetailCardCell(UITableViewCellStyle style,
                                             std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      cardView(Make<UIView>()),
      iconBackgroundView(Make<UIView>()),
      iconImageView(Make<UIImageView>()),
      titleLabel(std::make_shared<UILabel>()),
      subtitleLabel(std::make_shared<UILabel>()),
      chevronImageView(Make<UIImageView>()) {
  setupViews();
}

void QuorvelDetailCardCell::setupViews() {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());
  setSelectionStyle(UITableViewCellSelectionStyle::defaultStyle);

  // Square corners and no border let the full-width cards of neighbouring rows meet without a
  // visible frame.
  cardView->setCornerRadius(0);
  cardView->setBorderWidth(0);
  iconBackgroundView->setCornerRadius(9);
  iconImageView->setContentMode(UIViewContentMode::scaleAspectFit);
  titleLabel->setFont(Theme::semibold15());
  titleLabel->setNumberOfLines(1);
  subtitleLabel->setFont(Theme::regular12());
  subtitleLabel->setNumberOfLines(1);
  // Cutting in the middle keeps the start and the end of a long value readable, which suits ids
  // and links better than losing the tail.
  subtitleLabel->setLineBreakMode(NSLineBreakMode::byTruncatingMiddle);
  chevronImageView->setImage(UIImage::systemImageNamed("chevron.right"));
  chevronImageView->setContentMode(UIViewContentMode::scaleAspectFit);

  auto text = Make<UIStackView>();
  text->setAxis(UILayoutConstraintAxis::vertical);
  text->setAlignment(UIStackViewAlignment::leading);
  text->setSpacing(4);
  text->addArrangedSubview(titleLabel);
  text->addArrangedSubview(subtitleLabel);

  // The views are joined into one tree first, since a constraint can only be activated between
  // views with a common ancestor.
  contentView()->addSubview(cardView);
  iconBackgroundView->addSubview(iconImageView);
  cardView->addSubview(iconBackgroundView);
  cardView->addSubview(text);
  cardView->addSubview(chevronImageView);

  UIView& content = *contentView();
  // For a cell 390 wide the text runs from 16 + 30 + 12 = 58 to 390 - 14 - 9 - 10 = 357, at most
  // 299 points. The chevron keeps its place when hidden, because it isn't in a stack view, so the
  // text width is the same with and without it. The 16 point icon leaves 7 points on each side of
  // its 30 point tile.
  NSLayoutConstraint::activateConstraints({
      cardView->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      cardView->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      cardView->topAnchor().constraintEqualToAnchor(content.topAnchor()),
      cardView->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      iconBackgroundView->leadingAnchor().constraintEqualToAnchor(cardView->leadingAnchor(), 16),
      iconBackgroundView->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      iconBackgroundView->widthAnchor().constraintEqualToConstant(30),
      iconBackgroundView->heightAnchor().constraintEqualToConstant(30),
      iconImageView->centerXAnchor().constraintEqualToAnchor(iconBackgroundView->centerXAnchor()),
      iconImageView->centerYAnchor().constraintEqualToAnchor(iconBackgroundView->centerYAnchor()),
      iconImageView->widthAnchor().constraintEqualToConstant(16),
      iconImageView->heightAnchor().constraintEqualToConstant(16),
      text->leadingAnchor().constraintEqualToAnchor(iconBackgroundView->trailingAnchor(), 12),
      text->trailingAnchor().constraintEqualToAnchor(chevronImageView->leadingAnchor(), -10),
      text->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      chevronImageView->trailingAnchor().constraintEqualToAnchor(cardView->trailingAnchor(), -14),
      chevronImageView->centerYAnchor().constraintEqualToAnchor(cardView->centerYAnchor()),
      chevronImageView->widthAnchor().constraintEqualToConstant(9),
      chevronImageView->heightAnchor().constraintEqualToConstant(14),
  });
}

void QuorvelDetailCardCell::fillNormal(const std::string& symbol, const UIColor& tint,
                                       const std::string& title, const std::string& subtitle,
                                       bool showsChevron) {
  fill(Theme::surface(), tint, symbol, title, Theme::textPrimary(), subtitle,
       Theme::textSecondary(), showsChevron);
}

// Takes neither a tint nor a chevron flag: the card, tile, icon and both texts derive from the
// danger colour, and the chevron is off.
void QuorvelDetailCardCell::fillDestructive(const std::string& symbol, const std::string& title,
                                            const std::string& subtitle) {
  const UIColor& red = Theme::danger();
  fill(red.withAlphaComponent(0.06), red, symbol, title, red, subtitle,
       red.withAlphaComponent(0.78), false);
}

// Each property is set on every call, including those that look constant, because a reused cell
// still holds the values of the row it showed before. Skipping one, say the card colour, would
// leave a normal row with the red wash of a destructive one.
void QuorvelDetailCardCell::fill(const UIColor& card, const UIColor& tint,
                                 const std::string& symbol, const std::string& title,
                                 const UIColor& titleColor, const std::string& subtitle,
                                 const UIColor& subtitleColor, bool showsChevron) {
  cardView->setBackgroundColor(card);
  iconBackgroundView->setBackgroundColor(tint.withAlphaComponent(0.11));
  iconImageView->setImage(UIImage::systemImageNamed(symbol));
  iconImageView->setTintColor(tint);
  titleLabel->setText(title);
  titleLabel->setTextColor(titleColor);
  subtitleLabel->setText(subtitle);
  subtitleLabel->setTextColor(subtitleColor);
  // A hidden arranged view takes no room in a UIStackView, so the stack shrinks to the title, and
  // its centring constraint then puts the title in the middle of the card.
  subtitleLabel->setHidden(subtitle.empty());
  chevronImageView->setTintColor(Theme::textTertiary());
  chevronImageView->setHidden(!showsChevron);
}
