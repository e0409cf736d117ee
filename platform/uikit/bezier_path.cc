/*
 * Records drawing steps as a flat list of elements, without working out any geometry for the
 * drawer beyond the points of the ready-made shapes. Those shapes are composed from the same
 * public steps a caller would use, and run clockwise on a y-down surface. Order matters, since a
 * line or curve starts where the element before it ended.
 */
#include "platform/uikit/bezier_path.h"

#include <algorithm>
#include <cmath>

namespace platform::uikit {

UIBezierPath UIBezierPath::rect(CGRect r) {
  UIBezierPath path;
  path.moveToPoint({r.x, r.y});
  path.addLineToPoint({r.maxX(), r.y});
  path.addLineToPoint({r.maxX(), r.maxY()});
  path.addLineToPoint({r.x, r.maxY()});
  path.closePath();
  return path;
}

UIBezierPath UIBezierPath::ovalInRect(CGRect r) {
  // Four cubic quarters, as close to an ellipse as cubics get.
  constexpr double k = 0.5522847498;
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  const double rx = r.width / 2, ry = r.height / 2;
  UIBezierPath path;
  path.moveToPoint({r.maxX(), cy});
  // For a 100 by 100 rectangle at the origin, this quarter runs from (100, 50) to (50, 100) with
  // controls near (100, 77.6) and (77.6, 100).
  path.addCurveToPoint({cx, r.maxY()}, {r.maxX(), cy + k * ry}, {cx + k * rx, r.maxY()});
  path.addCurveToPoint({r.x, cy}, {cx - k * rx, r.maxY()}, {r.x, cy + k * ry});
  path.addCurveToPoint({cx, r.y}, {r.x, cy - k * ry}, {cx - k * rx, r.y});
  path.addCurveToPoint({r.maxX(), cy}, {cx + k * rx, r.y}, {r.maxX(), cy - k * ry});
  path.closePath();
  return path;
}

UIBezierPath UIBezierPath::roundedRect(CGRect r, double corner_radius) {
  return roundedRect(r, UIRectCornerAllCorners, {corner_radius, corner_radius});
}

UIBezierPath UIBezierPath::roundedRect(CGRect r, unsigned corners, CGSize radii) {
  // Corners are circular, so the smaller radius counts, and half the shorter side is the limit,
  // which keeps two neighbouring arcs from overlapping. Radii of 30 and 25 in a 100 by 40
  // rectangle give 20.
  const double radius =
      std::clamp(std::min(radii.width, radii.height), 0.0, std::min(r.width, r.height) / 2);
  auto round = [&](unsigned corner) { return (corners & corner) != 0 ? radius : 0.0; };
  const double tl = round(UIRectCornerTopLeft), tr = round(UIRectCornerTopRight);
  const double bl = round(UIRectCornerBottomLeft), br = round(UIRectCornerBottomRight);
  constexpr double pi = 3.14159265358979323846;
  UIBezierPath path;
  path.moveToPoint({r.x + tl, r.y});
  path.addLineToPoint({r.maxX() - tr, r.y});
  // The line before ends exactly where this arc starts, so the join adds nothing. A square corner
  // needs no arc, because with radius 0 that line already reaches the corner.
  if (tr > 0) path.addArc({r.maxX() - tr, r.y + tr}, tr, -pi / 2, 0, true);
  path.addLineToPoint({r.maxX(), r.maxY() - br});
  if (br > 0) path.addArc({r.maxX() - br, r.maxY() - br}, br, 0, pi / 2, true);
  path.addLineToPoint({r.x + bl, r.maxY()});
  if (bl > 0) path.addArc({r.x + bl, r.maxY() - bl}, bl, pi / 2, pi, true);
  path.addLineToPoint({r.x, r.y + tl});
  // Ends at the point the path began with, so closing it adds no visible edge.
  if (tl > 0) path.addArc({r.x + tl, r.y + tl}, tl, pi, 3 * pi / 2, true);
  path.closePath();
  return path;
}

UIBezierPath UIBezierPath::arc(CGPoint center, double radius, double start, double end,
                               bool clockwise) {
  UIBezierPath path;
  path.addArc(center, radius, start, end, clockwise);
  return path;
}

void UIBezierPath::moveToPoint(CGPoint point) {
  elements_.push_back({Element::Kind::move, point, {}, {}});
}

void UIBezierPath::addLineToPoint(CGPoint point) {
  elements_.push_back({Element::Kind::line, point, {}, {}});
}

void UIBezierPath::addQuadCurveToPoint(CGPoint point, CGPoint control) {
  elements_.push_back({Element::Kind::quad, point, control, {}});
}

void UIBezierPath::addCurveToPoint(CGPoint point, CGPoint control1, CGPoint control2) {
  elements_.push_back({Element::Kind::cubic, point, control1, control2});
}

// The centre goes into the element's point, and the angles are stored as given, without being
// brought into one turn. A reader of elements() must therefore not take an arc's point for its
// end.
void UIBezierPath::addArc(CGPoint center, double radius, double start, double end, bool clockwise) {
  Element e{Element::Kind::arc, center, {}, {}};
  e.radius = radius;
  e.start = start;
  e.end = end;
  e.clockwise = clockwise;
  elements_.push_back(e);
}

void UIBezierPath::closePath() { elements_.push_back({Element::Kind::close, {}, {}, {}}); }

// Copies the other path's elements as they are, its moves and closes included, and adds no joining
// line.
void UIBezierPath::appendPath(const UIBezierPath& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

}  // namespace platform::uikit
