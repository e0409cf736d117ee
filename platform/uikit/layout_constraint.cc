#include "platform/uikit/layout_constraint.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/uikit/view.h"

namespace platform::uikit {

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
    if (c) c->setActive(true);
  }
}

void NSLayoutConstraint::deactivateConstraints(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& list) {
  for (auto& c : list) {
    if (c) c->setActive(false);
  }
}

void NSLayoutConstraint::setActive(bool active) {
  if (active == active_ || first_ == nullptr) return;
  std::shared_ptr<UIView> owner = first_->superview();
  if (!owner) {
    std::fprintf(stderr, "uikit: a constraint's first view has no superview; left inactive\n");
    return;
  }
  active_ = active;
  if (active) {
    owner->addConstraint(shared_from_this());
  } else {
    owner->removeConstraint(this);
  }
}

void NSLayoutConstraint::setConstant(double constant) {
  constant_ = constant;
  relayout();
}

void NSLayoutConstraint::relayout() const {
  if (!active_ || first_ == nullptr) return;
  if (auto owner = first_->superview()) owner->setNeedsLayout();
}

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
  bool fixed[4] = {false, false, false, false};

  bool resolved() const { return part[0] && part[1] && part[2] && part[3]; }
  int known() const {
    return int(bool(part[0])) + int(bool(part[1])) + int(bool(part[2])) + int(bool(part[3]));
  }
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

bool Horizontal(NSLayoutAttribute a) { return int(a) <= int(NSLayoutAttribute::width); }
int Part(NSLayoutAttribute a) { return int(a) % 4; }

class Solver {
 public:
  explicit Solver(UIView& container) : container_(container) {
    for (auto& subview : container.subviews()) {
      if (!subview->translatesAutoresizingMaskIntoConstraints()) items_[subview.get()];
    }
  }

  std::optional<double> get(UIView* view, NSLayoutAttribute a) {
    const int part = Part(a);
    if (view == &container_) {
      const double extent = Horizontal(a) ? container_.bounds().width : container_.bounds().height;
      const double values[4] = {0, extent, extent / 2, extent};
      return values[part];
    }
    auto it = items_.find(view);
    if (it != items_.end()) {
      Axis& axis = Horizontal(a) ? it->second.x : it->second.y;
      return axis.part[part];
    }
    if (view == nullptr) return std::nullopt;
    CGRect r = view->convertRect(view->bounds(), &container_);
    const double lo = Horizontal(a) ? r.x : r.y;
    const double size = Horizontal(a) ? r.width : r.height;
    const double values[4] = {lo, lo + size, lo + size / 2, size};
    return values[part];
  }

  bool set(UIView* view, NSLayoutAttribute a, double value) {
    auto it = items_.find(view);
    if (it == items_.end()) return false;
    Axis& axis = Horizontal(a) ? it->second.x : it->second.y;
    const int part = Part(a);
    if (axis.part[part]) return false;
    axis.part[part] = value;
    axis.fixed[part] = true;
    axis.complete();
    return true;
  }

  void solve() {
    std::vector<NSLayoutConstraint*> equal, unequal;
    for (auto& c : container_.constraints()) {
      if (!c->isActive()) continue;
      (c->relation() == NSLayoutRelation::equal ? equal : unequal).push_back(c.get());
    }
    auto by_priority = [](NSLayoutConstraint* a, NSLayoutConstraint* b) {
      return a->priority() > b->priority();
    };
    std::stable_sort(equal.begin(), equal.end(), by_priority);
    for (int round = 0; round < 16; ++round) {
      bool progress = false;
      for (NSLayoutConstraint* c : equal) progress |= apply(*c);
      if (progress) continue;
      // Stuck: a view with a place but no size takes its fitting size.
      if (!fillFittingSize()) break;
    }
    for (auto& [view, item] : items_) {
      keepFrame(view, item);
    }
    for (NSLayoutConstraint* c : unequal) clamp(*c);
    for (auto& [view, item] : items_) {
      view->setFrame({*item.x.part[0], *item.y.part[0], std::max(0.0, *item.x.part[3]),
                      std::max(0.0, *item.y.part[3])});
    }
  }

 private:
  bool apply(NSLayoutConstraint& c) {
    if (c.secondItem() == nullptr) return set(c.firstItem(), c.firstAttribute(), c.constant());
    std::optional<double> a = get(c.firstItem(), c.firstAttribute());
    std::optional<double> b = get(c.secondItem(), c.secondAttribute());
    if (b && !a) return set(c.firstItem(), c.firstAttribute(), *b * c.multiplier() + c.constant());
    if (a && !b && c.multiplier() != 0) {
      return set(c.secondItem(), c.secondAttribute(), (*a - c.constant()) / c.multiplier());
    }
    return false;
  }

  bool fillFittingSize() {
    for (auto& [view, item] : items_) {
      if (!item.x.part[3] && item.x.known() == 1) {
        CGSize fit = view->sizeThatFits({container_.bounds().width, 1e6});
        item.x.part[3] = fit.width;
        item.x.complete();
        return true;
      }
      if (!item.y.part[3] && item.y.known() == 1) {
        const double width = item.x.part[3].value_or(container_.bounds().width);
        CGSize fit = view->sizeThatFits({width, 1e6});
        item.y.part[3] = fit.height;
        item.y.complete();
        return true;
      }
    }
    return false;
  }

  // What no constraint settled stays as the frame has it.
  static void keepFrame(UIView* view, Item& item) {
    const CGRect f = view->frame();
    for (Axis* axis : {&item.x, &item.y}) {
      const bool h = axis == &item.x;
      if (!axis->part[3]) {
        CGSize fit = view->sizeThatFits(f.size());
        axis->part[3] =
            axis->known() >= 1 ? (h ? fit.width : fit.height) : (h ? f.width : f.height);
        axis->complete();
      }
      if (!axis->part[0]) axis->part[0] = h ? f.x : f.y;
      axis->complete();
    }
  }

  void clamp(NSLayoutConstraint& c) {
    auto it = items_.find(c.firstItem());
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
    double& mn = *axis.part[0];
    double& mx = *axis.part[1];
    double& center = *axis.part[2];
    double& size = *axis.part[3];
    switch (part) {
      case 0:
        mn = *bound;
        if (axis.fixed[2]) {
          size = 2 * (center - mn);
        } else {
          size = mx - mn;
        }
        break;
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
      case 3:
        size = *bound;
        if (axis.fixed[2]) {
          mn = center - size / 2;
        } else if (axis.fixed[1] && !axis.fixed[0]) {
          mn = mx - size;
        }
        break;
    }
    mx = mn + size;
    center = mn + size / 2;
  }

  UIView& container_;
  std::map<UIView*, Item> items_;
};

}  // namespace

void SolveConstraints(UIView& container) { Solver(container).solve(); }

}  // namespace platform::uikit
