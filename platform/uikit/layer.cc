/*
 * Keeps a tree of layers and their look. A layer that stands for a view passes reads and writes of
 * its look on to that view, while other layers store the values here. A change to a stored value
 * or to the tree ends in setNeedsDisplay, which climbs to the root and asks the root's view to
 * paint again. Parents own their sublayers through shared pointers; the pointer back up is plain
 * and has to be kept in step by hand.
 */
#include "platform/uikit/layer.h"

#include <algorithm>

#include "platform/uikit/view.h"

namespace platform::uikit {

CALayer::~CALayer() {
  // A sublayer may be shared and outlive this layer, so its pointer up is cleared before it
  // dangles.
  for (auto& layer : sublayers_) layer->superlayer_ = nullptr;
}

// A view's own layer reads and writes the view's look.
CGRect CALayer::frame() const { return view_ != nullptr ? view_->frame() : frame_; }
bool CALayer::isHidden() const { return view_ != nullptr ? view_->isHidden() : hidden_; }
double CALayer::opacity() const { return view_ != nullptr ? view_->alpha() : opacity_; }
UIColor CALayer::backgroundColor() const {
  return view_ != nullptr ? view_->backgroundColor() : background_;
}
double CALayer::cornerRadius() const {
  return view_ != nullptr ? view_->cornerRadius() : corner_radius_;
}
double CALayer::borderWidth() const {
  return view_ != nullptr ? view_->borderWidth() : border_width_;
}
UIColor CALayer::borderColor() const {
  return view_ != nullptr ? view_->borderColor() : border_color_;
}
bool CALayer::masksToBounds() const { return view_ != nullptr ? view_->clipsToBounds() : masks_; }

void CALayer::setFrame(CGRect frame) {
  // Returns before frame_ is written, so the stored value and the view's never mix. The setters
  // down to setMasksToBounds follow the same pattern.
  if (view_ != nullptr) return view_->setFrame(frame);
  frame_ = frame;
  setNeedsDisplay();
}

void CALayer::setHidden(bool hidden) {
  if (view_ != nullptr) return view_->setHidden(hidden);
  hidden_ = hidden;
  setNeedsDisplay();
}

void CALayer::setOpacity(double opacity) {
  if (view_ != nullptr) return view_->setAlpha(opacity);
  opacity_ = std::clamp(opacity, 0.0, 1.0);
  setNeedsDisplay();
}

void CALayer::setBackgroundColor(UIColor color) {
  if (view_ != nullptr) return view_->setBackgroundColor(color);
  background_ = color;
  setNeedsDisplay();
}

void CALayer::setCornerRadius(double radius) {
  if (view_ != nullptr) return view_->setCornerRadius(radius);
  corner_radius_ = radius;
  setNeedsDisplay();
}

void CALayer::setBorderWidth(double width) {
  if (view_ != nullptr) return view_->setBorderWidth(width);
  border_width_ = width;
  setNeedsDisplay();
}

void CALayer::setBorderColor(UIColor color) {
  if (view_ != nullptr) return view_->setBorderColor(color);
  border_color_ = color;
  setNeedsDisplay();
}

void CALayer::setMasksToBounds(bool masks) {
  if (view_ != nullptr) return view_->setClipsToBounds(masks);
  masks_ = masks;
  setNeedsDisplay();
}

void CALayer::setMask(std::shared_ptr<CALayer> mask) {
  mask_ = std::move(mask);
  setNeedsDisplay();
}

void CALayer::addSublayer(std::shared_ptr<CALayer> layer) {
  insertSublayer(std::move(layer), sublayers_.size());
}

void CALayer::insertSublayer(std::shared_ptr<CALayer> layer, size_t index) {
  if (!layer || layer.get() == this) return;
  if (CALayer* old = layer->superlayer_) {
    auto& list = old->sublayers_;
    // The by-value |layer| still holds a reference, so leaving the old list cannot destroy it.
    list.erase(std::remove(list.begin(), list.end(), layer), list.end());
    old->setNeedsDisplay();
  }
  // Bounded after the removal, which may have shortened this very list: moving the first of three
  // sublayers to index 3 leaves two, so it lands at 2, the end.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + long(index), layer);
  layer->superlayer_ = this;
  setNeedsDisplay();
}

void CALayer::removeFromSuperlayer() {
  CALayer* parent = superlayer_;
  if (parent == nullptr) return;
  // The parent's list may hold the last other reference; this one keeps the layer alive until the
  // function returns.
  std::shared_ptr<CALayer> keep = shared_from_this();
  auto& list = parent->sublayers_;
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  superlayer_ = nullptr;
  parent->setNeedsDisplay();
}

void CALayer::setNeedsDisplay() {
  const CALayer* root = this;
  while (root->superlayer_ != nullptr) root = root->superlayer_;
  // A tree whose root stands for no view has nobody to ask, and the call does nothing.
  if (root->view_ != nullptr) root->view_->setNeedsDisplay();
}

}  // namespace platform::uikit
