// Auto Layout, reduced to what screens built in code use: linear relations
// between the edges, centres and sizes of a view and of its superview or
// siblings (first = second * multiplier + constant), equalities and
// inequalities, with priorities. A superview places its subviews that opt
// out of autoresizing (translatesAutoresizingMaskIntoConstraints false)
// whenever it is laid out: equalities are applied by priority, a view's axis
// is settled by two known values of edge, centre and size (its fitting size
// fills in a missing size), then the inequalities clamp it. Constraints that
// cannot be met are left unmet, not reported.
#ifndef PLATFORM_UIKIT_LAYOUT_CONSTRAINT_H_
#define PLATFORM_UIKIT_LAYOUT_CONSTRAINT_H_

#include <memory>
#include <vector>

namespace platform::uikit {

class UIView;

enum class NSLayoutAttribute { leading, trailing, centerX, width, top, bottom, centerY, height };
enum class NSLayoutRelation { lessThanOrEqual, equal, greaterThanOrEqual };

inline constexpr float UILayoutPriorityRequired = 1000;
inline constexpr float UILayoutPriorityDefaultHigh = 750;
inline constexpr float UILayoutPriorityDefaultLow = 250;

class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
 public:
  // |second| null: a constant (widths and heights).
  static std::shared_ptr<NSLayoutConstraint> make(UIView* first, NSLayoutAttribute first_attribute,
                                                  NSLayoutRelation relation, UIView* second,
                                                  NSLayoutAttribute second_attribute,
                                                  double multiplier, double constant);
  static void activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);
  static void deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);

  bool isActive() const { return active_; }
  void setActive(bool active);
  double constant() const { return constant_; }
  void setConstant(double constant);
  float priority() const { return priority_; }
  void setPriority(float priority) { priority_ = priority; }

  UIView* firstItem() const { return first_; }
  UIView* secondItem() const { return second_; }
  NSLayoutAttribute firstAttribute() const { return first_attribute_; }
  NSLayoutAttribute secondAttribute() const { return second_attribute_; }
  NSLayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }

 private:
  void relayout() const;

  UIView* first_ = nullptr;
  UIView* second_ = nullptr;
  NSLayoutAttribute first_attribute_ = NSLayoutAttribute::leading;
  NSLayoutAttribute second_attribute_ = NSLayoutAttribute::leading;
  NSLayoutRelation relation_ = NSLayoutRelation::equal;
  double multiplier_ = 1;
  double constant_ = 0;
  float priority_ = UILayoutPriorityRequired;
  bool active_ = false;
};

using Constraint = std::shared_ptr<NSLayoutConstraint>;

// One edge, centre or size of a view, from which constraints are made.
struct NSLayoutAnchor {
  UIView* view;
  NSLayoutAttribute attribute;

  Constraint constraintEqualToAnchor(NSLayoutAnchor other, double constant = 0) const;
  Constraint constraintGreaterThanOrEqualToAnchor(NSLayoutAnchor other, double constant = 0) const;
  Constraint constraintLessThanOrEqualToAnchor(NSLayoutAnchor other, double constant = 0) const;
  Constraint constraintEqualToAnchor(NSLayoutAnchor other, double multiplier,
                                     double constant) const;
  Constraint constraintEqualToConstant(double constant) const;
  Constraint constraintGreaterThanOrEqualToConstant(double constant) const;
  Constraint constraintLessThanOrEqualToConstant(double constant) const;
};

// Places |container|'s constrained subviews; called by UIView's layout.
void SolveConstraints(UIView& container);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_LAYOUT_CONSTRAINT_H_
