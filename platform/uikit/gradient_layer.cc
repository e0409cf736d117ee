/*
 * Holds what a gradient is drawn from; each setter stores its value as given, without comparing it
 * to the old one, and marks the layer to be drawn again.
 */
#include "platform/uikit/gradient_layer.h"

namespace platform::uikit {

void CAGradientLayer::setColors(std::vector<UIColor> colors) {
  colors_ = std::move(colors);
  setNeedsDisplay();
}

void CAGradientLayer::setLocations(std::optional<std::vector<double>> locations) {
  locations_ = std::move(locations);
  setNeedsDisplay();
}

void CAGradientLayer::setStartPoint(CGPoint point) {
  start_ = point;
  setNeedsDisplay();
}

void CAGradientLayer::setEndPoint(CGPoint point) {
  end_ = point;
  setNeedsDisplay();
}

void CAGradientLayer::setType(CAGradientLayerType type) {
  type_ = type;
  setNeedsDisplay();
}

}  // namespace platform::uikit
