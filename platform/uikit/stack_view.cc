/*
 * Keeps an ordered list of arranged views beside the ordinary subviews and places them along one
 * axis. The setters store a value and ask for layout. layoutSubviews then measures the shown views
 * with fittedSize, settles their sizes along the axis, hands any overflow to shrink and sets the
 * frames. sizeThatFits measures through the same fittedSize and spacingAfter, so both count the
 * same constraints and gaps.
 */
#include "platform/uikit/stack_view.h"

#include <algorithm>

namespace platform::uikit {

UIStackView::UIStackView(std::vector<std::shared_ptr<UIView>> views) {
  for (auto& view : views) addArrangedSubview(view);
}

void UIStackView::addArrangedSubview(std::shared_ptr<UIView> view) {
  insertArrangedSubview(std::move(view), arranged_.size());
}

void UIStackView::insertArrangedSubview(std::shared_ptr<UIView> view, size_t index) {
  if (!view) return;
  // Taking the view out first turns inserting one that is already arranged into a move, so the
  // list never holds it twice.
  arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
  // The index counts in the list without the view. Moving a to index 2 in {a, b, c} leaves {b, c}
  // and gives {b, c, a}. The cut to the end also lets addArrangedSubview pass the size from before
  // the removal.
  index = std::min(index, arranged_.size());
  arranged_.insert(arranged_.begin() + long(index), view);
  addSubview(view);
  setNeedsLayout();
}

// Ends only the arranging: the view stays a subview of the stack, but layout no longer sets its
// frame.
void UIStackView::removeArrangedSubview(const std::shared_ptr<UIView>& view) {
  arranged_.erase(std::remove(arranged_.begin(), arranged_.end(), view), arranged_.end());
  setNeedsLayout();
}

void UIStackView::setAxis(UILayoutConstraintAxis axis) {
  axis_ = axis;
  setNeedsLayout();
}

void UIStackView::setSpacing(double spacing) {
  spacing_ = spacing;
  setNeedsLayout();
}

void UIStackView::setAlignment(UIStackViewAlignment alignment) {
  alignment_ = alignment;
  setNeedsLayout();
}

void UIStackView::setDistribution(UIStackViewDistribution distribution) {
  distribution_ = distribution;
  setNeedsLayout();
}

void UIStackView::setLayoutMargins(UIEdgeInsets margins) {
  margins_ = margins;
  setNeedsLayout();
}

void UIStackView::setCustomSpacing(double spacing, const UIView& view) {
  custom_spacing_[&view] = spacing;
  setNeedsLayout();
}

double UIStackView::spacingAfter(const UIView& view) const {
  auto it = custom_spacing_.find(&view);
  return it == custom_spacing_.end() ? spacing_ : it->second;
}

CGSize UIStackView::fittedSize(const UIView& view, CGSize inner, bool* fixed_along) const {
  CGSize fit = view.sizeThatFits(inner);
  if (fixed_along != nullptr) *fixed_along = false;
  const NSLayoutAttribute along = axis_ == UILayoutConstraintAxis::horizontal
                                      ? NSLayoutAttribute::width
                                      : NSLayoutAttribute::height;
  // Only constraints the stack itself holds are looked at, and of these only equalities between
  // this view and a constant; one that ties it to another view is passed over. If two set the same
  // attribute, the later in the list wins.
  for (const auto& c : constraints()) {
    if (c->firstItem() != &view || c->secondItem() != nullptr ||
        c->relation() != NSLayoutRelation::equal) {
      continue;
    }
    if (c->firstAttribute() == NSLayoutAttribute::width) fit.width = c->constant();
    if (c->firstAttribute() == NSLayoutAttribute::height) fit.height = c->constant();
    if (fixed_along != nullptr && c->firstAttribute() == along) *fixed_along = true;
  }
  // Bounds on a size (a badge at least as wide as it is tall) hold against
  // what the view would like; they do not fix it.
  for (const auto& c : constraints()) {
    if (c->firstItem() != &view || c->secondItem() != nullptr ||
        c->relation() == NSLayoutRelation::equal) {
      continue;
    }
    // Bounds come after the equalities and so win over them: a width equal to 10 and at least 18
    // gives 18. Attributes other than width and height have no size to bound.
    double* size = c->firstAttribute() == NSLayoutAttribute::width    ? &fit.width
                   : c->firstAttribute() == NSLayoutAttribute::height ? &fit.height
                                                                      : nullptr;
    if (size == nullptr) continue;
    *size = c->relation() == NSLayoutRelation::greaterThanOrEqual ? std::max(*size, c->constant())
                                                                  : std::min(*size, c->constant());
  }
  return fit;
}

std::vector<std::shared_ptr<UIView>> UIStackView::shown() const {
  std::vector<std::shared_ptr<UIView>> out;
  // Keeps the arranged order. The indexes used in layoutSubviews and shrink count in this list,
  // not in arranged_.
  for (auto& view : arranged_) {
    if (!view->isHidden()) out.push_back(view);
  }
  return out;
}

CGSize UIStackView::sizeThatFits(CGSize size) const {
  const bool h = axis_ == UILayoutConstraintAxis::horizontal;
  const CGSize inner{size.width - margins_.left - margins_.right,
                     size.height - margins_.top - margins_.bottom};
  double along = 0, across = 0;
  auto views = shown();
  for (size_t i = 0; i < views.size(); ++i) {
    CGSize fit = fittedSize(*views[i], inner);
    // The gap is added in front of each view but the first, so spacing set after the last shown
    // view does not count. In a column, heights 76 and 48 with a gap of 4 give 128 before margins.
    along += (h ? fit.width : fit.height) + (i > 0 ? spacingAfter(*views[i - 1]) : 0);
    across = std::max(across, h ? fit.height : fit.width);
  }
  if (h) return {along + margins_.left + margins_.right, across + margins_.top + margins_.bottom};
  return {across + margins_.left + margins_.right, along + margins_.top + margins_.bottom};
}

void UIStackView::shrink(const std::vector<std::shared_ptr<UIView>>& views,
                         const std::vector<bool>& fixed, size_t stretched, double missing,
                         std::vector<double>& sizes) const {
  std::vector<size_t> order;
  // Collected from last to first, so that the stable sort below leaves the later of two equal
  // priorities in front.
  for (size_t i = views.size(); i-- > 0;) {
    if (!fixed[i] &&
        views[i]->contentCompressionResistancePriority(axis_) < UILayoutPriorityDefaultHigh) {
      order.push_back(i);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return views[a]->contentCompressionResistancePriority(axis_) <
           views[b]->contentCompressionResistancePriority(axis_);
  });
  // The stretched view is the last resort, unless its own lowered priority has already given it a
  // place. It is itself fixed only when all the shown views are.
  if (std::find(order.begin(), order.end(), stretched) == order.end()) order.push_back(stretched);
  for (size_t i : order) {
    if (missing <= 0) break;
    // No size goes below zero. Sizes 100 and 120 in a length of 100 miss 120: if the first has the
    // lowered priority it drops to 0, and the second gives the other 20. What is still missing
    // after the last view is left as overflow.
    const double taken = std::min(missing, sizes[i]);
    sizes[i] -= taken;
    missing -= taken;
  }
}

void UIStackView::layoutSubviews() {
  const bool h = axis_ == UILayoutConstraintAxis::horizontal;
  const CGRect inner{margins_.left, margins_.top,
                     std::max(0.0, bounds().width - margins_.left - margins_.right),
                     std::max(0.0, bounds().height - margins_.top - margins_.bottom)};
  auto views = shown();
  if (views.empty()) return;
  const double length = h ? inner.width : inner.height;
  const double cross = h ? inner.height : inner.width;
  double gaps = 0;
  for (size_t i = 0; i + 1 < views.size(); ++i) gaps += spacingAfter(*views[i]);
  std::vector<CGSize> fits;
  std::vector<bool> fixed(views.size(), false);
  // Stands when each view has a constant size along the axis; the last shown one then takes the
  // difference all the same.
  size_t stretched = views.size() - 1;
  for (size_t i = 0; i < views.size(); ++i) {
    bool constant = false;
    fits.push_back(fittedSize(*views[i], inner.size(), &constant));
    fixed[i] = constant;
    if (!constant) stretched = i;
  }
  std::vector<double> sizes;
  for (size_t i = 0; i < views.size(); ++i) {
    if (distribution_ == UIStackViewDistribution::fillEqually) {
      // Gaps come off before the split, and constant sizes along the axis are ignored. Two views
      // in 300 with a gap of 8 get 146 each; gaps longer than the stack leave 0.
      sizes.push_back(std::max(0.0, (length - gaps) / double(views.size())));
    } else {
      sizes.push_back(h ? fits[i].width : fits[i].height);
    }
  }
  if (distribution_ == UIStackViewDistribution::fill) {
    double used = gaps;
    for (double size : sizes) used += size;
    if (used <= length) {
      // Fits of 50 and 40 in a length of 200 leave 110, so a stretched second view ends at 150.
      sizes[stretched] += length - used;
    } else {
      shrink(views, fixed, stretched, used - length, sizes);
    }
  }
  double pos = h ? inner.x : inner.y;
  for (size_t i = 0; i < views.size(); ++i) {
    double fit_cross = h ? fits[i].height : fits[i].width;
    double c = h ? inner.y : inner.x;
    double extent = cross;
    // With fill the view takes the whole cross extent, even over a constant size across. Otherwise
    // it keeps its fit, cut to the stack: 18 in 300 starts 141 in when centred and 282 in when
    // trailing; leading adds nothing.
    if (alignment_ != UIStackViewAlignment::fill) {
      extent = std::min(cross, fit_cross);
      if (alignment_ == UIStackViewAlignment::center) c += (cross - extent) / 2;
      if (alignment_ == UIStackViewAlignment::trailing) c += cross - extent;
    }
    views[i]->setFrame(h ? CGRect{pos, c, sizes[i], extent} : CGRect{c, pos, extent, sizes[i]});
    pos += sizes[i] + spacingAfter(*views[i]);
  }
}

}  // namespace platform::uikit
