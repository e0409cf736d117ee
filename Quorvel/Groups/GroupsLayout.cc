/*
 * Places and sizes views for the group screens and supplies the callbacks through which a remote
 * image reaches its view. FitTableHeader has to be called again after a header's texts change, as
 * nothing here watches them.
 */
#include "Quorvel/Groups/GroupsLayout.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

namespace groups {

// |view| must already be inside |root|, since constraints need a common ancestor when they are
// activated.
void PinBelowSafeArea(UIView& view, UIView& root) {
  NSLayoutConstraint::activateConstraints({
      view.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      view.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      view.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      view.topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
  });
}

void FitTableHeader(UITableView& table, const std::shared_ptr<UIView>& header) {
  // Before the table has a width, a phone's width stands in: the headers'
  // lines do not wrap, so their height hardly depends on it.
  const double width = table.bounds().width;
  const CGSize fitted = header->sizeThatFits({width > 0 ? width : 390, 0});
  // Setting the header makes the table lay out again, so an unchanged height stops here and
  // repeated calls settle.
  if (header->frame().height == fitted.height) return;
  header->setFrame({0, 0, width, fitted.height});
  table.setTableHeaderView(header);
}

QuorvelRemoteImageBinding::View ImageViewBinding(const std::shared_ptr<UIImageView>& view,
                                                 const std::shared_ptr<UIImage>* placeholder,
                                                 std::optional<double> roundSide) {
  // Held weakly, so an image that arrives late does not keep the view alive.
  std::weak_ptr<UIImageView> weak = view;
  return {
      [weak] {
        auto shown = weak.lock();
        return shown && shown->image() != nullptr;
      },
      [weak, placeholder] {
        // Read through the pointer at the time of the call, so a placeholder replaced later is the
        // one shown.
        if (auto shown = weak.lock()) shown->setImage(*placeholder);
      },
      [weak, roundSide](const QuorvelRemoteImageLoader::Image& image) {
        auto shown = weak.lock();
        // A null image leaves the view as it is.
        if (!shown || !image) return;
        shown->setImage(roundSide ? Theme::circularImage(*image, *roundSide) : image);
      },
  };
}

}  // namespace groups
