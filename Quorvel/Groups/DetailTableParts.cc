/*
 * Builds and sizes the parts of a detail screen's table, with no state kept between calls.
 * InstallDetailTable hands the header to the table; FitDetailTableHeader works from the table's
 * current bounds, so it has an effect only once layout has given the table a width, and is needed
 * again when that width or the header's content changes.
 */
#include "Quorvel/Groups/DetailTableParts.h"

#include <cmath>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/QuorvelDetailCardCell.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

void InstallDetailTable(const std::shared_ptr<UITableView>& table, UIView& root,
                        const std::shared_ptr<UIView>& header, double topInset,
                        std::weak_ptr<UITableViewDataSource> source,
                        std::weak_ptr<UITableViewDelegate> delegate) {
  table->setBackgroundColor(Theme::background());
  table->setContentInset({topInset, 0, 20, 0});
  table->setVerticalScrollIndicatorInsets({topInset, 0, 20, 0});
  table->setShowsVerticalScrollIndicator(false);
  // Source and delegate come as weak pointers, so a screen that owns its table is not kept alive
  // through them.
  table->setDataSource(std::move(source));
  table->setDelegate(std::move(delegate));
  table->setTableHeaderView(header);
  table->registerClass<QuorvelDetailCardCell>(QuorvelDetailCardCell::kReuseIdentifier);
  table->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(table);
  // The table must already be in root, since constraints need a common ancestor. Only the top
  // follows the safe area; the bottom runs to root's edge.
  NSLayoutConstraint::activateConstraints({
      table->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      table->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
  });
}

void ApplyDetailCardLook(UIView& card, double radius) {
  card.setBackgroundColor(Theme::surface());
  card.setCornerRadius(radius);
  const double scale = UIScreen::main().scale();
  // One pixel in points: a scale of 3 gives a third of a point. A scale of zero or less counts as
  // 1, which avoids dividing by zero.
  card.setBorderWidth(1 / (scale > 0 ? scale : 1));
  card.setBorderColor(Theme::separator());
}

std::shared_ptr<UIView> MakeDetailSectionHeader(const std::string& caption) {
  auto header = std::make_shared<UIView>();
  auto label = std::make_shared<UILabel>();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setText(caption);
  label->setFont(Theme::medium12());
  label->setTextColor(Theme::textSecondary());
  header->addSubview(label);
  // With no top constraint, extra header height becomes space above the caption.
  NSLayoutConstraint::activateConstraints({
      label->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), 20),
      label->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor(), -20),
      label->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor(), -6),
  });
  return header;
}

void FitDetailTableHeader(UITableView& table, const std::shared_ptr<UIView>& header) {
  header->layoutIfNeeded();
  const double width = table.bounds().width;
  // Written as a negation so that NaN is turned away along with zero.
  if (!(width > 0)) return;
  const CGSize fitted = header->systemLayoutSizeFitting({width, 0});
  // Rounded up, so 85.3 becomes 86 and the content is not cut off.
  const CGSize size{width, std::ceil(fitted.height)};
  const CGRect frame = header->frame();
  // Stopping here on an unchanged size keeps a call made during layout from setting off one layout
  // after another.
  if (frame.width == size.width && frame.height == size.height) return;
  header->setFrame({0, 0, size.width, size.height});
  // A new frame alone does not move the rows; setting the header again makes the table take up its
  // height.
  table.setTableHeaderView(header);
}
