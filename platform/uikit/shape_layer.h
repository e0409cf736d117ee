// A layer that fills and strokes a path (in the layer's points). The stroke
// can be dashed and drawn only from strokeStart to strokeEnd (fractions of
// the path's length), as progress rings are.
#ifndef PLATFORM_UIKIT_SHAPE_LAYER_H_
#define PLATFORM_UIKIT_SHAPE_LAYER_H_

#include <optional>
#include <vector>

#include "platform/uikit/bezier_path.h"
#include "platform/uikit/layer.h"

namespace platform::uikit {

enum class CAShapeLayerLineCap { butt, round, square };
enum class CAShapeLayerLineJoin { miter, round, bevel };
enum class CAShapeLayerFillRule { nonZero, evenOdd };

class CAShapeLayer : public CALayer {
 public:
  const std::optional<UIBezierPath>& path() const { return path_; }
  void setPath(std::optional<UIBezierPath> path);
  // Black unless set; clear fills nothing.
  const UIColor& fillColor() const { return fill_; }
  void setFillColor(UIColor color);
  // Clear (no stroke) unless set.
  const UIColor& strokeColor() const { return stroke_; }
  void setStrokeColor(UIColor color);
  double lineWidth() const { return line_width_; }
  void setLineWidth(double width);
  CAShapeLayerLineCap lineCap() const { return cap_; }
  void setLineCap(CAShapeLayerLineCap cap);
  CAShapeLayerLineJoin lineJoin() const { return join_; }
  void setLineJoin(CAShapeLayerLineJoin join);
  CAShapeLayerFillRule fillRule() const { return rule_; }
  void setFillRule(CAShapeLayerFillRule rule);
  // Lengths of dashes and gaps in points; empty: a solid line.
  const std::vector<double>& lineDashPattern() const { return dashes_; }
  void setLineDashPattern(std::vector<double> pattern);
  double strokeStart() const { return stroke_start_; }
  void setStrokeStart(double start);
  double strokeEnd() const { return stroke_end_; }
  void setStrokeEnd(double end);

 private:
  std::optional<UIBezierPath> path_;
  UIColor fill_ = UIColor::black();
  UIColor stroke_;
  double line_width_ = 1;
  CAShapeLayerLineCap cap_ = CAShapeLayerLineCap::butt;
  CAShapeLayerLineJoin join_ = CAShapeLayerLineJoin::miter;
  CAShapeLayerFillRule rule_ = CAShapeLayerFillRule::nonZero;
  std::vector<double> dashes_;
  double stroke_start_ = 0;
  double stroke_end_ = 1;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SHAPE_LAYER_H_
