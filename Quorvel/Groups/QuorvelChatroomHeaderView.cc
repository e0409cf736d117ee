/*
 * Builds the card above the chatroom detail's table and fills it from a chatroom item. make
 * creates the view and then runs setupViews, which sets the fixed icon, fonts and layout once.
 * configure touches only the texts and the state's colour, taking their wording from the chatroom
 * display helpers, so it can be repeated for a changed chatroom.
 */
#include "Quorvel/Groups/QuorvelChatroomHeaderView.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChatroomDisplay.h"
#include "Quorvel/Groups/DetailTableParts.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

QuorvelChatroomHeaderView::QuorvelChatroomHeaderView()
    : iconView(std::make_shared<UIImageView>()),
      titleLabel(std::make_shared<UILabel>()),
      stateLabel(std::make_shared<UILabel>()),
      subtitleLabel(std::make_shared<UILabel>()) {}

// The two steps can't be merged into the constructor: setupViews builds constraints from the
// view's own anchors, and those need the shared_ptr that make_shared hands back.
std::shared_ptr<QuorvelChatroomHeaderView> QuorvelChatroomHeaderView::make() {
  auto header = std::make_shared<QuorvelChatroomHeaderView>();
  header->setupViews();
  return header;
}

void QuorvelChatroomHeaderView::setupViews() {
  ApplyDetailCardLook(*this, 20);

  iconView->setTranslatesAutoresizingMaskIntoConstraints(false);
  iconView->setImage(UIImage::systemImageNamed("person.3.sequence.fill"));
  iconView->setTintColor(Theme::accent());
  iconView->setContentMode(UIViewContentMode::scaleAspectFit);
  titleLabel->setFont(Theme::bold24());
  titleLabel->setTextColor(Theme::textPrimary());
  titleLabel->setAccessibilityIdentifier("chatroomDetailTitle");
  stateLabel->setFont(Theme::medium13());
  stateLabel->setAccessibilityIdentifier("chatroomDetailState");
  subtitleLabel->setFont(Theme::regular13());
  subtitleLabel->setTextColor(Theme::textSecondary());
  // No line limit, so the description wraps as far as it needs and pushes the column's bottom
  // down.
  subtitleLabel->setNumberOfLines(0);
  subtitleLabel->setAccessibilityIdentifier("chatroomDetailDescription");

  // The state sits beside the title, and the description goes below both across the full column.
  auto titleRow = std::make_shared<UIStackView>();
  titleRow->setAxis(UILayoutConstraintAxis::horizontal);
  titleRow->setAlignment(UIStackViewAlignment::center);
  titleRow->setSpacing(8);
  titleRow->addArrangedSubview(titleLabel);
  titleRow->addArrangedSubview(stateLabel);
  auto column = std::make_shared<UIStackView>();
  column->setTranslatesAutoresizingMaskIntoConstraints(false);
  column->setAxis(UILayoutConstraintAxis::vertical);
  column->setSpacing(6);
  column->addArrangedSubview(titleRow);
  column->addArrangedSubview(subtitleLabel);
  addSubview(iconView);
  addSubview(column);
  // The column begins at 20 + 56 + 14 = 90 and ends 20 before the right edge, so a 390 point card
  // gives it 280 points. Its top inset of 18 is two points less than the icon's.
  NSLayoutConstraint::activateConstraints({
      iconView->widthAnchor().constraintEqualToConstant(56),
      iconView->heightAnchor().constraintEqualToConstant(56),
      iconView->leadingAnchor().constraintEqualToAnchor(leadingAnchor(), 20),
      iconView->topAnchor().constraintEqualToAnchor(topAnchor(), 20),
      column->leadingAnchor().constraintEqualToAnchor(iconView->trailingAnchor(), 14),
      column->trailingAnchor().constraintEqualToAnchor(trailingAnchor(), -20),
      column->topAnchor().constraintEqualToAnchor(topAnchor(), 18),
  });
  // A fitted header grows to hold the icon and the texts; one not yet
  // fitted (no width yet) may be shorter without that being a fault.
  for (const auto& bottom :
       {iconView->bottomAnchor().constraintLessThanOrEqualToAnchor(bottomAnchor(), -20),
        column->bottomAnchor().constraintLessThanOrEqualToAnchor(bottomAnchor(), -18)}) {
    // The icon asks for a height of at least 20 + 56 + 20 = 96 and the column for its own height
    // plus 36, so the column decides once it is taller than 60. At 999 both yield to a smaller
    // height instead of conflicting with it. UIKit wants the priority settled before activation,
    // as an active constraint can't turn from required to optional.
    bottom->setPriority(999);
    bottom->setActive(true);
  }
}

void QuorvelChatroomHeaderView::configure(const QuorvelChatroomItem& chatroom) {
  titleLabel->setText(ChatroomDisplayTitle(chatroom));
  // Text and colour both derive from the same status, so they have to be updated together.
  stateLabel->setText(ChatroomStateText(chatroom.status));
  stateLabel->setTextColor(ChatroomStateColor(chatroom.status));
  subtitleLabel->setText(ChatroomDescriptionText(chatroom));
}
