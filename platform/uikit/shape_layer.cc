/*
 * Each setter stores its value and calls setNeedsDisplay(), even when the value has not changed.
 * Nothing is drawn here: the stored values wait for whoever reads them through the getters.
 */
#include "platform/uikit/shape_layer.h"

#include <algorithm>

namespace platform::uikit {

void CAShapeLayer::setPath(std::optional<UIBezierPath> path) {
  path_ = std::move(path);
  setNeedsDisplay();
}

void CAShapeLayer::setFillColor(UIColor color) {
  fill_ = color;
  setNeedsDisplay();
}

void CAShapeLayer::setStrokeColor(UIColor color) {
  stroke_ = color;
  setNeedsDisplay();
}

void CAShapeLayer::setLineWidth(double width) {
  line_width_ = width;
  setNeedsDisplay();
}

void CAShapeLayer::setLineCap(CAShapeLayerLineCap cap) {
  cap_ = cap;
  setNeedsDisplay();
}

void CAShapeLayer::setLineJoin(CAShapeLayerLineJoin join) {
  join_ = join;
  setNeedsDisplay();
}

void CAShapeLayer::setFillRule(CAShapeLayerFillRule rule) {
  rule_ = rule;
  setNeedsDisplay();
}

void CAShapeLayer::setLineDashPattern(std::vector<double> pattern) {
  dashes_ = std::move(pattern);
  setNeedsDisplay();
}

void CAShapeLayer::setStrokeStart(double start) {
  // Fractions outside the path are pulled to its nearer end: -0.2 is stored as 0 and 1.3 as 1. The
  // setter for the end does the same, each without looking at the other.
  stroke_start_ = std::clamp(start, 0.0, 1.0);
  setNeedsDisplay();
}

void CAShapeLayer::setStrokeEnd(double end) {
  stroke_end_ = std::clamp(end, 0.0, 1.0);
  setNeedsDisplay();
}

}  // namespace platform::uikit
