// Points, sizes, rectangles, edge insets and text ranges, measured in points
// (the toolkit's logical pixels). Text ranges count UTF-16 code units, as the
// screens measure selections and carets.
#ifndef PLATFORM_GRAPHICS_GEOMETRY_H_
#define PLATFORM_GRAPHICS_GEOMETRY_H_

#include <cstddef>

namespace platform::uikit {

struct CGPoint {
  double x = 0;
  double y = 0;
  bool operator==(const CGPoint&) const = default;
};

struct CGSize {
  double width = 0;
  double height = 0;
  bool operator==(const CGSize&) const = default;
};

struct CGRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const CGRect&) const = default;

  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  CGSize size() const { return {width, height}; }
  bool contains(CGPoint p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
  bool intersects(const CGRect& o) const {
    return x < o.maxX() && o.x < maxX() && y < o.maxY() && o.y < maxY();
  }
};

struct UIEdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const UIEdgeInsets&) const = default;
};

// Only translations: how far a view is shown from where its frame puts it.
struct CGAffineTransform {
  double tx = 0;
  double ty = 0;
  static CGAffineTransform identity() { return {}; }
  static CGAffineTransform translation(double x, double y) { return {x, y}; }
  bool isIdentity() const { return tx == 0 && ty == 0; }
  bool operator==(const CGAffineTransform&) const = default;
};

// A range of UTF-16 code units.
struct NSRange {
  size_t location = 0;
  size_t length = 0;
  bool operator==(const NSRange&) const = default;
  size_t end() const { return location + length; }
};

}  // namespace platform::uikit

#endif  // PLATFORM_GRAPHICS_GEOMETRY_H_
