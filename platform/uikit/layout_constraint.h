// Auto Layout, reduced to what screens built in code use: linear relations
// between the edges, centres and sizes of a view and of its superview or
// siblings (first = second * multiplier + constant), equalities and
// inequalities, with priorities. A superview places its subviews that opt
// out of autoresizing (translatesAutoresizingMaskIntoConstraints false)
// whenever it is laid out: equalities are applied by priority, a view's axis
// is settled by two known values of edge, centre and size (its fitting size
// fills in a missing size, and gives way as a content size would), then the
// inequalities clamp it. A required constraint that cannot hold with
// another required one is left unmet and reported, with both, through the
// fault handler (by default: on stderr), once while it stays as it is.
#ifndef PLATFORM_UIKIT_LAYOUT_CONSTRAINT_H_
#define PLATFORM_UIKIT_LAYOUT_CONSTRAINT_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::uikit {

class UIView;

enum class NSLayoutAttribute { leading, trailing, centerX, width, top, bottom, centerY, height };
enum class NSLayoutRelation { lessThanOrEqual, equal, greaterThanOrEqual };

enum class UILayoutConstraintAxis { horizontal, vertical };

inline constexpr float UILayoutPriorityRequired = 1000;
inline constexpr float UILayoutPriorityDefaultHigh = 750;
inline constexpr float UILayoutPriorityDefaultLow = 250;

class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
 public:
  using FaultHandler = std::function<void(const std::string&)>;

  // |second| null: a constant (widths and heights).
  static std::shared_ptr<NSLayoutConstraint> make(UIView* first, NSLayoutAttribute first_attribute,
                                                  NSLayoutRelation relation, UIView* second,
                                                  NSLayoutAttribute second_attribute,
                                                  double multiplier, double constant);
  static void activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);
  static void deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);

  // One activated while its first view has no superview is active from
  // then on, and holds once the view is added to one.
  bool isActive() const { return active_ || waiting_; }
  void setActive(bool active);
  // Toolkit call: the first view was added to a superview.
  void superviewArrived();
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
  // Named in reports, before the relation itself.
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  // "'avatar'.width == 40", views by accessibility identifier, else class.
  std::string description() const;

  // Where unsatisfiable constraints are reported (tests install their own).
  static void setFaultHandler(FaultHandler handler);
  // Solver calls: whether this one's conflict was reported already.
  bool conflictReported() const { return conflict_reported_; }
  void setConflictReported(bool reported) { conflict_reported_ = reported; }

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
  // Active, waiting for the first view's superview.
  bool waiting_ = false;
  bool conflict_reported_ = false;
  std::string identifier_;
};

// Hands |diagnostic| to the fault handler.
void ReportConstraintFault(const std::string& diagnostic);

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
// The height |container|'s constraints give it at |width|, its subviews left
// where they are.
double FittingHeight(UIView& container, double width);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_LAYOUT_CONSTRAINT_H_
