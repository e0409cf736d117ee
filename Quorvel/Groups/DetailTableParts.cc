#include "Quorvel/Groups/DetailTableParts.h"

#include <cmath>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

std::shared_ptr<UIView> MakeDetailSectionHeader(const std::string& caption) {
  auto header = std::make_shared<UIView>();
  auto label = std::make_shared<UILabel>();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setText(caption);
  label->setFont(Theme::medium12());
  label->setTextColor(Theme::textSecondary());
  header->addSubview(label);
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
  if (!(width > 0)) return;
  const CGSize fitted = header->systemLayoutSizeFitting({width, 0});
  const CGSize size{width, std::ceil(fitted.height)};
  const CGRect frame = header->frame();
  if (frame.width == size.width && frame.height == size.height) return;
  header->setFrame({0, 0, size.width, size.height});
  table.setTableHeaderView(header);
}
