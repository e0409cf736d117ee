// Lays its arranged subviews out in a row or a column, each at the size it
// fits (or the constant width or height it is constrained to), with spacing
// between them and the content inset from the edges. With the fill
// distribution the room left goes to the last view whose size along the
// axis is not constrained. Room missing is taken first from the views whose
// compression resistance along the axis is below the default (the lowest
// first; of equals, the later), then from that last view, none below zero;
// the others keep their size.
#ifndef PLATFORM_UIKIT_STACK_VIEW_H_
#define PLATFORM_UIKIT_STACK_VIEW_H_

#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/view.h"

namespace platform::uikit {

// Across the axis.
enum class UIStackViewAlignment { fill, leading, center, trailing };
// Along the axis: fill gives the views the sizes they fit, the last one
// taking what is left; fillEqually gives each the same.
enum class UIStackViewDistribution { fill, fillEqually };

class UIStackView : public UIView {
 public:
  explicit UIStackView(std::vector<std::shared_ptr<UIView>> views = {});

  void addArrangedSubview(std::shared_ptr<UIView> view);
  void insertArrangedSubview(std::shared_ptr<UIView> view, size_t index);
  void removeArrangedSubview(const std::shared_ptr<UIView>& view);
  const std::vector<std::shared_ptr<UIView>>& arrangedSubviews() const { return arranged_; }

  UILayoutConstraintAxis axis() const { return axis_; }
  void setAxis(UILayoutConstraintAxis axis);
  void setSpacing(double spacing);
  double spacing() const { return spacing_; }
  void setAlignment(UIStackViewAlignment alignment);
  void setDistribution(UIStackViewDistribution distribution);
  void setLayoutMargins(UIEdgeInsets margins);
  // The spacing after |view| in place of the stack's own.
  void setCustomSpacing(double spacing, const UIView& view);

  void layoutSubviews() override;
  // Hidden arranged views take no room.
  CGSize sizeThatFits(CGSize size) const override;

 private:
  std::vector<std::shared_ptr<UIView>> shown() const;
  // The view's fitting size with its constant size constraints applied;
  // |fixed_along| tells whether one fixes its size along the axis.
  CGSize fittedSize(const UIView& view, CGSize inner, bool* fixed_along = nullptr) const;
  double spacingAfter(const UIView& view) const;
  // Takes |missing| points from |sizes|: first from the views whose
  // compression resistance was lowered, then from the |stretched| one.
  void shrink(const std::vector<std::shared_ptr<UIView>>& views, const std::vector<bool>& fixed,
              size_t stretched, double missing, std::vector<double>& sizes) const;

  std::vector<std::shared_ptr<UIView>> arranged_;
  UILayoutConstraintAxis axis_ = UILayoutConstraintAxis::horizontal;
  UIStackViewAlignment alignment_ = UIStackViewAlignment::fill;
  UIStackViewDistribution distribution_ = UIStackViewDistribution::fill;
  double spacing_ = 0;
  UIEdgeInsets margins_;
  std::map<const UIView*, double> custom_spacing_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_STACK_VIEW_H_
