// Drawn content of a view beneath its subviews: a view's layer holds
// sublayers (gradients, shapes) drawn over the view's background in their
// order, each in its frame (in the points of the layer above it), faded by
// its opacity and cut to its mask's drawn pixels when it has one. A view's
// own layer stands for the view: its look (background, corners, border,
// clipping) is the view's.
#ifndef PLATFORM_UIKIT_LAYER_H_
#define PLATFORM_UIKIT_LAYER_H_

#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/uikit/color.h"

namespace platform::uikit {

class UIView;

class CALayer : public std::enable_shared_from_this<CALayer> {
 public:
  CALayer() = default;
  virtual ~CALayer();
  CALayer(const CALayer&) = delete;
  CALayer& operator=(const CALayer&) = delete;

  CGRect frame() const;
  void setFrame(CGRect frame);
  CGRect bounds() const {
    CGRect f = frame();
    return {0, 0, f.width, f.height};
  }
  bool isHidden() const;
  void setHidden(bool hidden);
  double opacity() const;
  void setOpacity(double opacity);
  UIColor backgroundColor() const;
  void setBackgroundColor(UIColor color);
  double cornerRadius() const;
  void setCornerRadius(double radius);
  double borderWidth() const;
  void setBorderWidth(double width);
  UIColor borderColor() const;
  void setBorderColor(UIColor color);
  bool masksToBounds() const;
  void setMasksToBounds(bool masks);
  // Only where the mask draws (by its pixels' opacity) is this layer shown.
  const std::shared_ptr<CALayer>& mask() const { return mask_; }
  void setMask(std::shared_ptr<CALayer> mask);

  // Adding a layer that has a superlayer moves it.
  void addSublayer(std::shared_ptr<CALayer> layer);
  void insertSublayer(std::shared_ptr<CALayer> layer, size_t index);
  void removeFromSuperlayer();
  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  CALayer* superlayer() const { return superlayer_; }
  // Draws again at the next paint.
  void setNeedsDisplay();

  // Toolkit calls: the view this layer stands for.
  UIView* owningView() const { return view_; }
  void setOwningView(UIView* view) { view_ = view; }

 private:
  CGRect frame_;
  bool hidden_ = false;
  double opacity_ = 1;
  UIColor background_;
  UIColor border_color_ = UIColor::black();
  double corner_radius_ = 0;
  double border_width_ = 0;
  bool masks_ = false;
  std::shared_ptr<CALayer> mask_;
  std::vector<std::shared_ptr<CALayer>> sublayers_;
  CALayer* superlayer_ = nullptr;
  UIView* view_ = nullptr;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_LAYER_H_
