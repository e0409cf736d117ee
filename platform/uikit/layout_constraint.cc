/*
 * Holds layout constraints and solves them into frames. Activating a constraint hands it to the
 * superview of its first view, or leaves it waiting until there is one. A Solver then gathers the
 * constraints that bear on one container and applies the equalities round after round, asking
 * views for a fitting size when it is stuck. Views left unsettled keep what their frames say, and
 * the inequalities then push values into range. SolveConstraints writes the frames, while
 * FittingHeight runs the same steps only to learn a height.
 */
#include "platform/uikit/layout_constraint.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <typeinfo>

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

// Reads as first = second * multiplier + constant, with the relation in place of the equals sign.
// It only fills in the fields; setActive is what puts the constraint to work.
std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::make(
    UIView* first, NSLayoutAttribute first_attribute, NSLayoutRelation relation, UIView* second,
    NSLayoutAttribute second_attribute, double multiplier, double constant) {
  auto c = std::make_shared<NSLayoutConstraint>();
  c->first_ = first;
  c->first_attribute_ = first_attribute;
  c->relation_ = relation;
  c->second_ = second;
  c->second_attribute_ = second_attribute;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

void NSLayoutConstraint::activateConstraints(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& list) {
  for (auto& c : list) {
    // Null entries are skipped, so a list may have gaps.
    if (c) c->setActive(true);
  }
}

void NSLayoutConstraint::deactivateConstraints(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& list) {
  for (auto& c : list) {
    if (c) c->setActive(false);
  }
}

namespace {

NSLayoutConstraint::FaultHandler& Handler() {
  // Allocated once and never freed, so a fault reported while the program shuts down still finds
  // it.
  static auto* handler = new NSLayoutConstraint::FaultHandler();
  return *handler;
}

// How a person finds the view: its identifier, else its class.
std::string ViewName(const UIView* view) {
  if (view == nullptr) return "nothing";
  if (!view->accessibilityIdentifier().empty()) return "'" + view->accessibilityIdentifier() + "'";
  // Dereferencing gives the object's actual class, such as a subclass of UIView, not the pointer's
  // type.
  const char* mangled = typeid(*view).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // If demangling fails, the raw name is still better than none.
  std::string name = status == 0 && plain != nullptr ? plain : mangled;
  // The demangler allocates with malloc, so the text is freed by hand; freeing null does nothing.
  std::free(plain);
  // Drops the namespaces: platform::uikit::UIView becomes UIView.
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name = name.substr(colon + 2);
  // The address tells apart two views of one class that have no identifier.
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(view));
  return name + "(" + address + ")";
}

const char* AttributeName(NSLayoutAttribute a) {
  switch (a) {
    case NSLayoutAttribute::leading:
      return "leading";
    case NSLayoutAttribute::trailing:
      return "trailing";
    case NSLayoutAttribute::centerX:
      return "centerX";
    case NSLayoutAttribute::width:
      return "width";
    case NSLayoutAttribute::top:
      return "top";
    case NSLayoutAttribute::bottom:
      return "bottom";
    case NSLayoutAttribute::centerY:
      return "centerY";
    case NSLayoutAttribute::height:
      return "height";
  }
  // Reached only by a value outside the enum.
  return "?";
}

std::string Number(double value) {
  char text[32];
  // %g drops trailing zeros, so 8.0 reads as 8.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void NSLayoutConstraint::setFaultHandler(FaultHandler handler) { Handler() = std::move(handler); }

void ReportConstraintFault(const std::string& diagnostic) {
  // Without a handler, the diagnostic goes to standard error.
  if (Handler()) {
    Handler()(diagnostic);
    return;
  }
  std::fprintf(stderr, "uikit: %s\n", diagnostic.c_str());
}

// Writes the constraint as an equation for diagnostics, for example [gap] 'title'.top ==
// 'icon'.bottom + 8. A multiplier of 1 and a constant of 0 are left out.
std::string NSLayoutConstraint::description() const {
  const char* relation = relation_ == NSLayoutRelation::equal             ? " == "
                         : relation_ == NSLayoutRelation::lessThanOrEqual ? " <= "
                                                                          : " >= ";
  std::string out = identifier_.empty() ? "" : "[" + identifier_ + "] ";
  out += ViewName(first_) + "." + AttributeName(first_attribute_) + relation;
  if (second_ == nullptr) return out + Number(constant_);
  out += ViewName(second_) + "." + AttributeName(second_attribute_);
  if (multiplier_ != 1) out += " * " + Number(multiplier_);
  // The sign becomes the operator, so a constant of -8 reads as " - 8" and not " + -8".
  if (constant_ != 0) out += (constant_ < 0 ? " - " : " + ") + Number(std::abs(constant_));
  return out;
}

void NSLayoutConstraint::setActive(bool active) {
  // Cleared even when nothing else changes, so a conflict that still stands can be reported again.
  conflict_reported_ = false;
  if (first_ == nullptr) return;
  // While waiting, a second activation changes nothing, and a deactivation only cancels the wait,
  // since no view holds the constraint yet.
  if (waiting_) {
    if (active) return;
    waiting_ = false;
    first_->stopWaiting(this);
    return;
  }
  if (active == active_) return;
  std::shared_ptr<UIView> owner = first_->superview();
  if (!owner) {
    // Made before its views share a parent: it holds from when they do.
    waiting_ = true;
    first_->waitForSuperview(shared_from_this());
    return;
  }
  active_ = active;
  if (active) {
    owner->addConstraint(shared_from_this());
  } else {
    owner->removeConstraint(this);
  }
}

void NSLayoutConstraint::superviewArrived() {
  if (!waiting_) return;
  // Cleared first, because setActive(true) returns at once for a constraint that is still waiting.
  waiting_ = false;
  setActive(true);
}

void NSLayoutConstraint::setConstant(double constant) {
  constant_ = constant;
  // A new constant can cause a fresh conflict or end the old one, so reporting starts over.
  conflict_reported_ = false;
  relayout();
}

void NSLayoutConstraint::relayout() const {
  // An inactive constraint has no part in any layout, so a change to it needs no new one.
  if (!active_ || first_ == nullptr) return;
  if (auto owner = first_->superview()) owner->setNeedsLayout();
}

// The anchor methods differ only in relation, multiplier and second side. Each returns a
// constraint that the caller still has to activate.
Constraint NSLayoutAnchor::constraintEqualToAnchor(NSLayoutAnchor other, double constant) const {
  return NSLayoutConstraint::make(view, attribute, NSLayoutRelation::equal, other.view,
                                  other.attribute, 1, constant);
}
Constraint NSLayoutAnchor::constraintGreaterThanOrEqualToAnchor(NSLayoutAnchor other,
                                                                double constant) const {
  return NSLayoutConstraint::make(view, attribute, NSLayoutRelation::greaterThanOrEqual, other.view,
                                  other.attribute, 1, constant);
}
Constraint NSLayoutAnchor::constraintLessThanOrEqualToAnchor(NSLayoutAnchor other,
                                                             double constant) const {
  return NSLayoutConstraint::make(view, attribute, NSLayoutRelation::lessThanOrEqual, other.view,
                                  other.attribute, 1, constant);
}
Constraint NSLayoutAnchor::constraintEqualToAnchor(NSLayoutAnchor other, double multiplier,
                                                   double constant) const {
  return NSLayoutConstraint::make(view, attribute, NSLayoutRelation::equal, other.view,
                                  other.attribute, multiplier, constant);
}
Constraint NSLayoutAnchor::constraintEqualToConstant(double constant) const {
  // With no second view, the solver takes the constant alone and reads neither the repeated
  // attribute nor the multiplier of 0.
  return NSLayoutConstraint::make(view, attribute, NSLayoutRelation::equal, nullptr, attribute, 0,
                                  constant);
}
Constraint NSLayoutAnchor::constraintGreaterThanOrEqualToConstant(double constant) const {
  return NSLayoutConstraint::make(view, attribute, NSLayoutRelation::greaterThanOrEqual, nullptr,
                                  attribute, 0, constant);
}
Constraint NSLayoutAnchor::constraintLessThanOrEqualToConstant(double constant) const {
  return NSLayoutConstraint::make(view, attribute, NSLayoutRelation::lessThanOrEqual, nullptr,
                                  attribute, 0, constant);
}

namespace {

// One axis of a view: its low edge, high edge, centre and size, as far as
// they are known, and which of them a constraint fixed.
struct Axis {
  std::optional<double> part[4];  // min, max, center, size
  // True only for parts that set() wrote directly, not for those worked out by complete(). clamp()
  // reads it to choose which edge stays put.
  bool fixed[4] = {false, false, false, false};
  // The required constraint that settled each part; none for parts that
  // follow from a fitting size, which gives way as a content size does.
  NSLayoutConstraint* source[4] = {nullptr, nullptr, nullptr, nullptr};
  // Once a fitting size has gone in, parts worked out later get no source, because they rest on
  // that size and not just on a constraint.
  bool soft = false;

  bool resolved() const { return part[0] && part[1] && part[2] && part[3]; }
  int known() const {
    return int(bool(part[0])) + int(bool(part[1])) + int(bool(part[2])) + int(bool(part[3]));
  }
  // Notes which parts were empty beforehand, so that only the newly derived ones are credited to
  // |by|.
  void complete(NSLayoutConstraint* by) {
    bool had[4];
    for (int i = 0; i < 4; ++i) had[i] = bool(part[i]);
    complete();
    for (int i = 0; i < 4; ++i) {
      if (!had[i] && part[i]) source[i] = soft ? nullptr : by;
    }
  }
  // Any two parts give the other two; one alone gives nothing, and known parts are never
  // overwritten. Two passes are needed because some results feed earlier lines: centre 50 and size
  // 20 give the low edge 40 in the first pass and the high edge 60 in the second.
  void complete() {
    auto& [mn, mx, c, s] = part;
    for (int i = 0; i < 2 && !resolved(); ++i) {
      if (mn && s && !mx) mx = *mn + *s;
      if (mx && s && !mn) mn = *mx - *s;
      if (c && s && !mn) mn = *c - *s / 2;
      if (mn && mx && !s) s = *mx - *mn;
      if (mn && c && !s) s = 2 * (*c - *mn);
      if (mx && c && !s) s = 2 * (*mx - *c);
      if (mn && s && !c) c = *mn + *s / 2;
    }
  }
};

struct Item {
  Axis x, y;
};

// Relies on the enum's order: the horizontal attributes come first and end with width.
bool Horizontal(NSLayoutAttribute a) { return int(a) <= int(NSLayoutAttribute::width); }
// Gives the index into Axis::part, so each group of four in the enum must run low edge, high edge,
// centre, size.
int Part(NSLayoutAttribute a) { return int(a) % 4; }

// Half a point: what rounding to pixels leaves of an exact layout.
constexpr double kTolerance = 0.5;

// Solves one container, in that container's own coordinates. It is built for a single run: solve()
// fills items_ and height_ from empty and does not reset them.
class Solver {
 public:
  // |fit_height|: the container's height is not given but found, as the
  // height its constraints make it (a self-sizing cell's content).
  Solver(UIView& container, CGSize extent, bool fit_height)
      : container_(container), extent_(extent), fitting_(fit_height) {
    for (auto& subview : container.subviews()) {
      // The lookup creates an entry with nothing known. Subviews that still follow their
      // autoresizing mask get none, so the solver reads their frames but does not move them.
      if (!subview->translatesAutoresizingMaskIntoConstraints()) items_[subview.get()];
    }
    // Left empty when fitting, so that a constraint can settle the height or growToHold can find
    // it.
    if (!fitting_) height_ = extent.height;
    for (auto& c : container_.constraints()) {
      if (c->isActive()) constraints_.push_back(c.get());
    }
    // Those the superview holds that tie this view's edges to its subviews'.
    if (auto parent = container_.superview()) {
      for (auto& c : parent->constraints()) {
        // Here the container is the first item, as when its bottom is tied to a subview's bottom,
        // and so its superview holds the constraint and not the container itself.
        if (c->isActive() && c->firstItem() == &container_ && c->secondItem() != nullptr &&
            items_.count(c->secondItem()) > 0) {
          constraints_.push_back(c.get());
        }
      }
    }
  }

  // Returns an empty value for what is not known yet, which tells apply() to solve for it or wait.
  std::optional<double> get(UIView* view, NSLayoutAttribute a) {
    const int part = Part(a);
    if (view == &container_) {
      if (Horizontal(a)) {
        const double values[4] = {0, extent_.width, extent_.width / 2, extent_.width};
        return values[part];
      }
      if (part == 0) return 0.0;
      // While the height is being found, bottom, centre and height are all unknown; the top is 0
      // regardless.
      if (!height_) return std::nullopt;
      const double values[4] = {0, *height_, *height_ / 2, *height_};
      return values[part];
    }
    auto it = items_.find(view);
    if (it != items_.end()) {
      Axis& axis = Horizontal(a) ? it->second.x : it->second.y;
      return axis.part[part];
    }
    if (view == nullptr) return std::nullopt;
    // A view the solver does not place counts as settled where it stands now, converted to the
    // container's coordinates.
    CGRect r = view->convertRect(view->bounds(), &container_);
    const double lo = Horizontal(a) ? r.x : r.y;
    const double size = Horizontal(a) ? r.width : r.height;
    const double values[4] = {lo, lo + size, lo + size / 2, size};
    return values[part];
  }

  // Returns true only when something new was settled, which is what keeps the rounds in solve()
  // going.
  bool set(UIView* view, NSLayoutAttribute a, double value, NSLayoutConstraint& by) {
    if (view == &container_) {
      // The container's width and top are given, and its height can be settled just once.
      if (Horizontal(a) || height_ || Part(a) == 0) return false;
      // With the top at 0, a centre at 30 means a height of 60, while bottom and height are the
      // same number.
      height_ = Part(a) == 2 ? 2 * value : value;
      return true;
    }
    auto it = items_.find(view);
    if (it == items_.end()) return false;
    Axis& axis = Horizontal(a) ? it->second.x : it->second.y;
    const int part = Part(a);
    // The first value to arrive stays. Later ones are compared with it and never replace it, which
    // is why the order by priority in solve() matters.
    if (axis.part[part]) {
      if (std::abs(*axis.part[part] - value) > kTolerance) conflict(by, axis.source[part]);
      return false;
    }
    axis.part[part] = value;
    axis.fixed[part] = true;
    // A part settled by an optional constraint has no source, so a later mismatch with it is not
    // reported as a conflict.
    if (by.priority() >= UILayoutPriorityRequired) axis.source[part] = &by;
    axis.complete(by.priority() >= UILayoutPriorityRequired ? &by : nullptr);
    return true;
  }

  // The required constraint behind |view|'s |a|, if one settled it.
  NSLayoutConstraint* sourceOf(UIView* view, NSLayoutAttribute a) {
    auto it = items_.find(view);
    if (it == items_.end()) return nullptr;
    return (Horizontal(a) ? it->second.x : it->second.y).source[Part(a)];
  }

  // |c| cannot hold together with |other|: both are reported, once.
  void conflict(NSLayoutConstraint& c, NSLayoutConstraint* other) {
    // Only two required constraints can conflict. A null |other| means the value came from an
    // optional constraint, a fitting size or a frame.
    if (other == nullptr || other == &c || c.priority() < UILayoutPriorityRequired) return;
    // Rounds and later layouts meet the same clash again; the flag lasts until the constraint is
    // activated, deactivated or given a new constant.
    if (c.conflictReported()) return;
    c.setConflictReported(true);
    ReportConstraintFault("unsatisfiable constraints: " + c.description() + " conflicts with " +
                          other->description());
  }

  // The order of the steps counts: equalities settle what they can, keepFrame fills every gap, and
  // only then can clamp() read any part without checking for it.
  void solve() {
    std::vector<NSLayoutConstraint*> equal, unequal;
    for (NSLayoutConstraint* c : constraints_) {
      (c->relation() == NSLayoutRelation::equal ? equal : unequal).push_back(c);
    }
    auto by_priority = [](NSLayoutConstraint* a, NSLayoutConstraint* b) {
      return a->priority() > b->priority();
    };
    // Higher priorities get to settle values first, and the stable sort leaves equal ones in the
    // order they were added to the list.
    std::stable_sort(equal.begin(), equal.end(), by_priority);
    // A round that settles something earns another, since its values may unlock other constraints.
    // A round that settles nothing asks one view for a fitting size, and the loop ends when no
    // view is left to ask. The bound of 16 limits the work.
    for (int round = 0; round < 16; ++round) {
      bool progress = false;
      for (NSLayoutConstraint* c : equal) progress |= apply(*c);
      if (progress) continue;
      if (!fillFittingSize()) break;
    }
    for (auto& [view, item] : items_) {
      keepFrame(view, item);
    }
    // Must come before the clamping, which needs the container's height for constraints against
    // its bottom.
    if (fitting_) growToHold(unequal);
    for (NSLayoutConstraint* c : unequal) clamp(*c);
    // Fitting only measures, so no frame is touched.
    if (fitting_) return;
    for (auto& [view, item] : items_) {
      // Clamping can push an edge past its opposite and make a size negative; the frame then gets
      // 0.
      view->setFrame({*item.x.part[0], *item.y.part[0], std::max(0.0, *item.x.part[3]),
                      std::max(0.0, *item.y.part[3])});
    }
  }

  // The height found: what the constraints say, else down to the lowest
  // subview.
  double fittedHeight() const {
    // After solve() in fitting mode the height is set, so this returns at once. The search below
    // serves growToHold, which runs while it is still empty.
    if (height_) return *height_;
    double bottom = 0;
    for (auto& subview : container_.subviews()) {
      // A hidden subview takes no room in the found height.
      if (subview->isHidden()) continue;
      auto it = items_.find(subview.get());
      bottom = std::max(
          bottom, it != items_.end() ? it->second.y.part[1].value_or(0) : subview->frame().maxY());
    }
    return bottom;
  }

 private:
  // Solves for whichever side is unknown. With top = other.bottom + 8, a known bottom of 40 gives
  // a top of 48, and a known top of 50 gives a bottom of 42. If both are unknown it waits for a
  // later round.
  bool apply(NSLayoutConstraint& c) {
    if (c.secondItem() == nullptr) return set(c.firstItem(), c.firstAttribute(), c.constant(), c);
    std::optional<double> a = get(c.firstItem(), c.firstAttribute());
    std::optional<double> b = get(c.secondItem(), c.secondAttribute());
    if (b && !a) {
      return set(c.firstItem(), c.firstAttribute(), *b * c.multiplier() + c.constant(), c);
    }
    // A multiplier of 0 says nothing about the second side and cannot be divided by.
    if (a && !b && c.multiplier() != 0) {
      return set(c.secondItem(), c.secondAttribute(), (*a - c.constant()) / c.multiplier(), c);
    }
    // Both sides are known, so all that is left is to check that they agree.
    if (a && b && std::abs(*a - (*b * c.multiplier() + c.constant())) > kTolerance) {
      NSLayoutConstraint* other = sourceOf(c.firstItem(), c.firstAttribute());
      // The constraint may itself have settled the first side; the one it clashes with is then
      // behind the second.
      if (other == nullptr || other == &c) other = sourceOf(c.secondItem(), c.secondAttribute());
      conflict(c, other);
    }
    return false;
  }

  // Stuck: the first view, in the container's order, with a place but no
  // size takes its fitting size. A scroll view has no size of its own (what
  // it holds scrolls inside whatever room it is given), so it is the last to
  // be asked: beside a view that measures itself, it takes the room left.
  bool fillFittingSize() {
    for (bool scrolling : {false, true}) {
      for (auto& subview : container_.subviews()) {
        UIView* view = subview.get();
        auto it = items_.find(view);
        if (it == items_.end()) continue;
        if ((dynamic_cast<UIScrollView*>(view) != nullptr) == scrolling &&
            fillFittingSize(view, it->second)) {
          // Stops after one size, so that the constraints can spread it before another view is
          // asked.
          return true;
        }
      }
    }
    return false;
  }

  bool fillFittingSize(UIView* view, Item& item) {
    // Exactly one known part that is not the size is a place. Width goes before height, because
    // the height of wrapping text depends on it.
    if (!item.x.part[3] && item.x.known() == 1) {
      CGSize fit = view->sizeThatFits({extent_.width, 1e6});
      item.x.part[3] = fit.width;
      item.x.soft = true;
      // The plain complete() records no source, so a constraint that disagrees with a fitting size
      // is not reported.
      item.x.complete();
      return true;
    }
    if (!item.y.part[3] && item.y.known() == 1) {
      // Uses the settled width if there is one, else the container's.
      const double width = item.x.part[3].value_or(extent_.width);
      CGSize fit = view->sizeThatFits({width, 1e6});
      item.y.part[3] = fit.height;
      item.y.soft = true;
      item.y.complete();
      return true;
    }
    return false;
  }

  // A found height holds what must stay above the container's bottom.
  void growToHold(const std::vector<NSLayoutConstraint*>& unequal) {
    // A height that the equalities settled is kept, even if something reaches below it.
    if (height_) return;
    double needed = fittedHeight();
    for (NSLayoutConstraint* c : unequal) {
      // Picks out only the form "vertical edge <= container's bottom + constant"; the others do
      // not ask for a taller container.
      if (c->secondItem() != &container_ || Horizontal(c->firstAttribute()) ||
          c->relation() != NSLayoutRelation::lessThanOrEqual || Part(c->secondAttribute()) != 1 ||
          c->multiplier() != 1) {
        continue;
      }
      if (auto value = get(c->firstItem(), c->firstAttribute())) {
        // A bottom edge at 90 with a constant of -10 needs a height of 100.
        needed = std::max(needed, *value - c->constant());
      }
    }
    height_ = needed;
  }

  // What no constraint settled stays as the frame has it.
  static void keepFrame(UIView* view, Item& item) {
    const CGRect f = view->frame();
    for (Axis* axis : {&item.x, &item.y}) {
      const bool h = axis == &item.x;
      if (!axis->part[3]) {
        CGSize fit = view->sizeThatFits(f.size());
        // A view with a place but no size gets its fitting size; one with nothing known keeps the
        // size of its frame.
        axis->part[3] =
            axis->known() >= 1 ? (h ? fit.width : fit.height) : (h ? f.width : f.height);
        // Completed before the place is looked at, so that a known centre or high edge sets the
        // low edge, and not the old frame.
        axis->complete();
      }
      // With only a width of 80 settled and a frame at x 20, the view runs from 20 to 100.
      if (!axis->part[0]) axis->part[0] = h ? f.x : f.y;
      axis->complete();
    }
  }

  // Enforces one inequality by moving its first view just to the bound. Each constraint runs once,
  // in list order, so a later one works on what earlier ones left.
  void clamp(NSLayoutConstraint& c) {
    auto it = items_.find(c.firstItem());
    // Only placed subviews move; a constraint whose first item is the container or another view is
    // passed over.
    if (it == items_.end()) return;
    std::optional<double> bound = c.secondItem() == nullptr
                                      ? std::optional<double>(c.constant())
                                      : get(c.secondItem(), c.secondAttribute());
    if (!bound) return;
    if (c.secondItem() != nullptr) bound = *bound * c.multiplier() + c.constant();
    Axis& axis = Horizontal(c.firstAttribute()) ? it->second.x : it->second.y;
    const int part = Part(c.firstAttribute());
    const double value = *axis.part[part];
    const bool low = c.relation() == NSLayoutRelation::greaterThanOrEqual;
    if (low ? value >= *bound : value <= *bound) return;
    // Moving what a required equality settled breaks it.
    if (std::abs(value - *bound) > kTolerance) conflict(c, axis.source[part]);
    double& mn = *axis.part[0];
    double& mx = *axis.part[1];
    double& center = *axis.part[2];
    double& size = *axis.part[3];
    switch (part) {
      // A fixed centre makes the change symmetric: centre 50 with the low edge moved to 10 gives
      // size 80. Otherwise the high edge stays and the size changes.
      case 0:
        mn = *bound;
        if (axis.fixed[2]) {
          size = 2 * (center - mn);
        } else {
          size = mx - mn;
        }
        break;
      // A fixed centre again resizes both ways and a fixed low edge resizes. With neither, the
      // view slides: 60 to 100 bounded at 90 becomes 50 to 90.
      case 1:
        mx = *bound;
        if (axis.fixed[2]) {
          size = 2 * (mx - center);
          mn = mx - size;
        } else if (axis.fixed[0]) {
          size = mx - mn;
        } else {
          mn = mx - size;
        }
        break;
      case 2:
        center = *bound;
        mn = center - size / 2;
        break;
      // The new size spreads around a fixed centre, or backwards from a high edge that alone is
      // fixed; otherwise the low edge stays.
      case 3:
        size = *bound;
        if (axis.fixed[2]) {
          mn = center - size / 2;
        } else if (axis.fixed[1] && !axis.fixed[0]) {
          mn = mx - size;
        }
        break;
    }
    // Low edge and size now hold the result, and the other two are worked out again so that all
    // four agree for the next constraint.
    mx = mn + size;
    center = mn + size / 2;
  }

  UIView& container_;
  CGSize extent_;
  bool fitting_;
  std::optional<double> height_;
  // Borrowed pointers: the constraints must stay alive for as long as the solver uses them.
  std::vector<NSLayoutConstraint*> constraints_;
  // Ordered by address and not by place among the subviews, so steps where order matters walk the
  // container's list instead.
  std::map<UIView*, Item> items_;
};

}  // namespace

void SolveConstraints(UIView& container) {
  // The container's own bounds must be final before this call, since its width and height are
  // taken as given.
  Solver(container, container.bounds().size(), false).solve();
}

double FittingHeight(UIView& container, double width) {
  // The height of 0 is not read in fitting mode; only the width counts.
  Solver solver(container, {width, 0}, true);
  solver.solve();
  return solver.fittedHeight();
}

}  // namespace platform::uikit
