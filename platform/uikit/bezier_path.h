// A path of lines, curves and arcs in points, drawn by shape layers (and
// filled or stroked by them). Angles are radians from the positive x axis;
// with y pointing down, clockwise is towards growing angles.
#ifndef PLATFORM_UIKIT_BEZIER_PATH_H_
#define PLATFORM_UIKIT_BEZIER_PATH_H_

#include <vector>

#include "platform/graphics/geometry.h"

namespace platform::uikit {

enum UIRectCorner : unsigned {
  UIRectCornerTopLeft = 1 << 0,
  UIRectCornerTopRight = 1 << 1,
  UIRectCornerBottomLeft = 1 << 2,
  UIRectCornerBottomRight = 1 << 3,
  UIRectCornerAllCorners = 0xF,
};

class UIBezierPath {
 public:
  struct Element {
    enum class Kind { move, line, quad, cubic, arc, close } kind;
    CGPoint point;     // end point; the centre for arcs
    CGPoint control1;  // quad and cubic
    CGPoint control2;  // cubic
    double radius = 0;
    double start = 0, end = 0;
    bool clockwise = true;
    bool operator==(const Element&) const = default;
  };

  UIBezierPath() = default;
  static UIBezierPath rect(CGRect rect);
  static UIBezierPath ovalInRect(CGRect rect);
  static UIBezierPath roundedRect(CGRect rect, double corner_radius);
  static UIBezierPath roundedRect(CGRect rect, unsigned corners, CGSize radii);
  static UIBezierPath arc(CGPoint center, double radius, double start, double end, bool clockwise);

  void moveToPoint(CGPoint point);
  void addLineToPoint(CGPoint point);
  void addQuadCurveToPoint(CGPoint point, CGPoint control);
  void addCurveToPoint(CGPoint point, CGPoint control1, CGPoint control2);
  // Joins the current point to the arc's start with a line, as a pen would.
  void addArc(CGPoint center, double radius, double start, double end, bool clockwise);
  void closePath();
  void appendPath(const UIBezierPath& other);
  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  bool operator==(const UIBezierPath&) const = default;

 private:
  std::vector<Element> elements_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_BEZIER_PATH_H_
