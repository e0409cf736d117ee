/*
 * Builds the parts of static pages from stacks, labels and rows laid out by hand. installPage()
 * puts a vertical stack inside a scroll view whose content height is measured from that same
 * stack, and returns the stack as the place for the page's blocks. listCard() makes a card() and
 * fills it with infoRow() views, which join an iconBadge() to a stack of two labels. Heights
 * travel upward through sizeThatFits, so a custom view here has to report the size that its own
 * layout needs.
 */
#include "Quorvel/Profile/ProfileInfoBlocks.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileFormScrollView.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

namespace {

constexpr double kBadge = 32;
constexpr double kBadgeIcon = 17;

// A view that asks a stack for a fixed size; a width of zero takes what
// the stack gives.
class FixedSizeView : public UIView {
 public:
  FixedSizeView(double width, double height) : width_(width), height_(height) {}
  CGSize sizeThatFits(CGSize size) const override {
    return {width_ > 0 ? width_ : size.width, height_};
  }

 private:
  double width_;
  double height_;
};

// The badge at the leading edge and the texts beside it; the texts are
// measured at the width they are given, so a detail wraps into as many lines
// as it needs.
class InfoRowView : public UIView {
 public:
  static constexpr double kGap = 10;
  static constexpr double kVertical = 10;

  InfoRowView(std::shared_ptr<UIView> badge, std::shared_ptr<UIStackView> texts)
      : badge_(std::move(badge)), texts_(std::move(texts)) {
    addSubview(badge_);
    addSubview(texts_);
  }
  CGSize sizeThatFits(CGSize size) const override {
    // The text gets what the badge and gap leave: 258 of a width of 300. The max keeps a row
    // narrower than 42 from passing on a negative width.
    const double textWidth = std::max(0.0, size.width - kBadge - kGap);
    const double textHeight = texts_->sizeThatFits({textWidth, 100000}).height;
    // The badge sets the least height: texts 28 high give a row of 32 + 20 = 52, texts 50 high
    // give 70.
    return {size.width, std::max(kBadge, textHeight) + 2 * kVertical};
  }
  void layoutSubviews() override {
    const CGRect b = bounds();
    badge_->setFrame({0, kVertical, kBadge, kBadge});
    // Has to stay the same sum as in sizeThatFits; a different width here could wrap the detail
    // into more lines than the row has room for.
    const double textWidth = std::max(0.0, b.width - kBadge - kGap);
    const double textHeight = texts_->sizeThatFits({textWidth, 100000}).height;
    texts_->setFrame({kBadge + kGap, kVertical, textWidth, textHeight});
  }

 private:
  std::shared_ptr<UIView> badge_;
  std::shared_ptr<UIStackView> texts_;
};

}  // namespace

std::shared_ptr<UIStackView> ProfileInfoBlocks::installPage(UIView& root, double spacing) {
  auto stack = std::make_shared<UIStackView>();
  stack->setAxis(UILayoutConstraintAxis::vertical);
  stack->setSpacing(spacing);
  stack->setLayoutMargins({16, 16, 24, 16});
  // The scroll view holds the closure and, through its content view, the stack. A strong capture
  // would close that ring and none of them would be freed.
  std::weak_ptr<UIStackView> weakStack = stack;
  auto scroll = std::make_shared<ProfileFormScrollView>([weakStack](double width) {
    auto content = weakStack.lock();
    // 100000 stands for unlimited height, so the stack answers with its natural one. With the
    // stack gone, 0 lets the scroll view fall back to its own height.
    return content ? content->sizeThatFits({width, 100000}).height : 0.0;
  });
  scroll->setAlwaysBounceVertical(true);
  scroll->setShowsVerticalScrollIndicator(false);
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Added before the constraints are activated, because both ends of a constraint need a common
  // ancestor by then.
  root.addSubview(scroll);
  NSLayoutConstraint::activateConstraints({
      scroll->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      scroll->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      scroll->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      scroll->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
  });
  const std::shared_ptr<UIView>& content = scroll->contentView();
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(stack);
  // There is no bottom constraint: on a short page the content view is as high as the scroll view,
  // and tying the bottoms would stretch the stack to fill it.
  NSLayoutConstraint::activateConstraints({
      stack->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
      stack->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
      stack->topAnchor().constraintEqualToAnchor(content->topAnchor()),
  });
  return stack;
}

std::shared_ptr<UILabel> ProfileInfoBlocks::label(const std::string& text, const UIFont& font,
                                                  const UIColor& color, int lines,
                                                  NSTextAlignment alignment) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  label->setTextAlignment(alignment);
  return label;
}

std::shared_ptr<UIStackView> ProfileInfoBlocks::card(UIEdgeInsets margins, double spacing,
                                                     double radius) {
  auto stack = std::make_shared<UIStackView>();
  stack->setAxis(UILayoutConstraintAxis::vertical);
  stack->setSpacing(spacing);
  stack->setLayoutMargins(margins);
  stack->setBackgroundColor(Theme::surface());
  stack->setCornerRadius(radius);
  return stack;
}

std::shared_ptr<UILabel> ProfileInfoBlocks::caption(const std::string& text) {
  return label(text, Theme::medium12(), Theme::textTertiary());
}

std::shared_ptr<UIView> ProfileInfoBlocks::iconBadge(const std::shared_ptr<UIImage>& icon) {
  auto badge = std::make_shared<FixedSizeView>(kBadge, kBadge);
  badge->setBackgroundColor(Theme::accent().withAlphaComponent(0.1));
  badge->setCornerRadius(10);
  badge->setUserInteractionEnabled(false);
  // The tint colour shows only through a template image. Without an icon the badge is still made,
  // as an empty tinted square.
  auto image = std::make_shared<UIImageView>(
      icon ? icon->withRenderingMode(UIImageRenderingMode::alwaysTemplate) : nullptr);
  image->setContentMode(UIViewContentMode::scaleAspectFit);
  image->setTintColor(Theme::accent());
  // (32 - 17) / 2 leaves 7.5 points on each side, which centres the icon.
  const double inset = (kBadge - kBadgeIcon) / 2;
  image->setFrame({inset, inset, kBadgeIcon, kBadgeIcon});
  badge->addSubview(image);
  badge->setFrame({0, 0, kBadge, kBadge});
  return badge;
}

std::shared_ptr<UIView> ProfileInfoBlocks::infoRow(const Row& row) {
  auto texts = std::make_shared<UIStackView>();
  texts->setAxis(UILayoutConstraintAxis::vertical);
  texts->setSpacing(3);
  texts->addArrangedSubview(label(row.title, Theme::medium13(), Theme::textPrimary()));
  // 0 lines means no limit, so the detail wraps while the title keeps to label()'s default of one
  // line.
  texts->addArrangedSubview(label(row.detail, Theme::regular11(), Theme::textSecondary(), 0));
  auto line = std::make_shared<InfoRowView>(iconBadge(row.icon), std::move(texts));
  line->setAccessibilityLabel(row.title);
  return line;
}

std::shared_ptr<UIStackView> ProfileInfoBlocks::listCard(const std::vector<Row>& rows) {
  // No spacing between the rows, as each brings 10 points of its own above and below.
  auto list = card({2, 16, 2, 16}, 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Separators go only between rows: three rows get two, one row gets none, and an empty list
    // gives an empty card.
    if (i > 0) {
      auto separator = std::make_shared<FixedSizeView>(0, 0.5);
      separator->setBackgroundColor(Theme::separator().withAlphaComponent(0.58));
      separator->setAccessibilityIdentifier("infoSeparator");
      list->addArrangedSubview(separator);
    }
    list->addArrangedSubview(infoRow(rows[i]));
  }
  return list;
}
