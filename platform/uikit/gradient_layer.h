// A layer filled with a gradient between colours: along the line from
// startPoint to endPoint (axial), or around startPoint out to endPoint
// (radial). Points are in the unit square of the layer's bounds ((0, 0) the
// top-left corner); locations (0...1, one per colour) default to even steps.
#ifndef PLATFORM_UIKIT_GRADIENT_LAYER_H_
#define PLATFORM_UIKIT_GRADIENT_LAYER_H_

#include <optional>
#include <vector>

#include "platform/uikit/layer.h"

namespace platform::uikit {

enum class CAGradientLayerType { axial, radial };

class CAGradientLayer : public CALayer {
 public:
  const std::vector<UIColor>& colors() const { return colors_; }
  void setColors(std::vector<UIColor> colors);
  const std::optional<std::vector<double>>& locations() const { return locations_; }
  void setLocations(std::optional<std::vector<double>> locations);
  CGPoint startPoint() const { return start_; }
  void setStartPoint(CGPoint point);
  CGPoint endPoint() const { return end_; }
  void setEndPoint(CGPoint point);
  CAGradientLayerType type() const { return type_; }
  void setType(CAGradientLayerType type);

 private:
  std::vector<UIColor> colors_;
  std::optional<std::vector<double>> locations_;
  CGPoint start_{0.5, 0};
  CGPoint end_{0.5, 1};
  CAGradientLayerType type_ = CAGradientLayerType::axial;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_GRADIENT_LAYER_H_
