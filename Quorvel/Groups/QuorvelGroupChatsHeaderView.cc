/*
 * Shows a title and subtitle beside a create button and reports taps through onCreateGroup. make
 * is the way to get a working header: it constructs the object, adds the views with build and then
 * connects the button, steps that the constructor leaves out. sizeThatFits works out the height by
 * hand from the same margins that build puts into its constraints, so the two have to change
 * together.
 */
#include "Quorvel/Groups/QuorvelGroupChatsHeaderView.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using groups::Constrained;

std::shared_ptr<QuorvelGroupChatsHeaderView> QuorvelGroupChatsHeaderView::make() {
  auto header = std::make_shared<QuorvelGroupChatsHeaderView>();
  header->build();
  // The header owns the button and the button owns this action, so capturing a shared pointer
  // would form a cycle and the header would never be freed. A weak pointer needs an owning
  // shared_ptr to exist, hence the wiring here and not in the constructor.
  std::weak_ptr<QuorvelGroupChatsHeaderView> weak = header;
  header->createButton->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->createTapped();
  });
  return header;
}

QuorvelGroupChatsHeaderView::QuorvelGroupChatsHeaderView()
    : titleLabel(groups::Label("", Theme::semibold18(), Theme::textPrimary())),
      subtitleLabel(groups::Label("", Theme::regular13(), Theme::textSecondary())),
      createButton(UIButton::make(UIButtonType::system)) {}

void QuorvelGroupChatsHeaderView::build() {
  setBackgroundColor(UIColor::clear());
  UIButtonConfiguration look = UIButtonConfiguration::tintedButtonConfiguration();
  look.title = "发起";
  look.imagePadding = 6;
  look.imagePlacement = NSDirectionalRectEdge::leading;
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  look.baseForegroundColor = Theme::accent();
  createButton->setConfiguration(look);
  createButton->setImage(groups::TemplateImage("icon_plus"));
  createButton->setFont(Theme::medium13());
  createButton->setTintColor(Theme::accent());
  createButton->setAccessibilityIdentifier("groupChatsCreateButton");
  createButton->setAccessibilityLabel("发起群聊");

  auto container = Constrained(std::make_shared<UIView>());
  container->setBackgroundColor(UIColor::clear());
  auto labels = groups::Stack({titleLabel, subtitleLabel}, UILayoutConstraintAxis::vertical, 4);
  auto row = Constrained(groups::Stack({labels, createButton}, UILayoutConstraintAxis::horizontal,
                                       12, UIStackViewAlignment::center));
  container->addSubview(row);
  addSubview(container);
  NSLayoutConstraint::activateConstraints({
      container->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 12),
      container->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -12),
      container->topAnchor().constraintEqualToAnchor(topAnchor(), 8),
      container->bottomAnchor().constraintEqualToAnchor(bottomAnchor(), -8),
      row->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor(), 16),
      row->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor(), -12),
      row->topAnchor().constraintEqualToAnchor(container->topAnchor(), 13),
      row->bottomAnchor().constraintEqualToAnchor(container->bottomAnchor(), -13),
      createButton->heightAnchor().constraintEqualToConstant(32),
      createButton->widthAnchor().constraintEqualToConstant(72),
  });
}

// The count goes into the button's accessibility value and nowhere else; a number meant to be seen
// must already be in the subtitle. A count of 3 reads "已有 3 个群聊", and anything below 1 says there
// are no groups yet.
void QuorvelGroupChatsHeaderView::configure(const std::string& title, const std::string& subtitle,
                                            int64_t count) {
  titleLabel->setText(title);
  subtitleLabel->setText(subtitle);
  createButton->setAccessibilityValue(count < 1 ? "当前还没有群聊"
                                                : "已有 " + std::to_string(count) + " 个群聊");
}

CGSize QuorvelGroupChatsHeaderView::sizeThatFits(CGSize size) const {
  // Taken off the width are the container's margins (12 + 12), the row's insets (16 + 12), the gap
  // of 12 and the button's 72. A width of 375 leaves 239 for the texts, and one under 136 is held
  // at 0.
  const double textWidth = std::max(0.0, size.width - 24 - 28 - 12 - 72);
  const double texts = titleLabel->sizeThatFits({textWidth, 1e6}).height + 4 +
                       subtitleLabel->sizeThatFits({textWidth, 1e6}).height;
  // The button's 32 is the least the row can be. Texts 40 high give 8 + 13 + 40 + 13 + 8 = 82,
  // while texts 30 high give 74.
  return {size.width, 8 + 13 + std::max(texts, 32.0) + 13 + 8};
}

// The callback is looked up at the tap, so it may be set or replaced after make. The test matters
// because calling an empty std::function throws.
void QuorvelGroupChatsHeaderView::createTapped() {
  if (onCreateGroup) onCreateGroup();
}
