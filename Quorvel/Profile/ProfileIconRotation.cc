/*
 * Turns an image view's picture by swapping frames drawn in advance. add() draws the whole set up
 * front through rotated(), then a repeating timer shows one per tick, so the pixel work is done
 * before the turn starts. remove() cancels the timer and puts the first picture back. A set timer_
 * marks a turn as running, and add() and remove() both check it before they change anything.
 */
#include "Quorvel/Profile/ProfileIconRotation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "platform/dispatch/global_queues.h"

using namespace platform::uikit;

// Stops the timer but does not restore the picture: the view keeps the frame it last showed unless
// remove() ran first.
ProfileIconRotation::~ProfileIconRotation() {
  if (timer_) timer_->Invalidate();
}

void ProfileIconRotation::add(const std::shared_ptr<UIImageView>& view) {
  if (timer_ || !view || !view->image()) return;
  view_ = view;
  upright_ = view->image();
  auto frames = std::make_shared<std::vector<std::shared_ptr<UIImage>>>();
  for (int i = 0; i < kFrames; ++i) {
    frames->push_back(rotated(*upright_, 2 * std::numbers::pi * i / kFrames));
  }
  auto next = std::make_shared<int>(0);
  std::weak_ptr<UIImageView> weak = view;
  // 0.9 s over 12 frames gives 0.075 s a frame, each 30 degrees further on.
  const auto interval = std::chrono::duration_cast<platform::dispatch::Duration>(
      std::chrono::duration<double>(kTurnSeconds / kFrames));
  timer_ =
      platform::dispatch::Timer::Schedule(platform::dispatch::MainQueue(), interval, true,
                                          [weak, frames, next](platform::dispatch::Timer& timer) {
                                            std::shared_ptr<UIImageView> shown = weak.lock();
                                            // timer_ stays set after this, so remove() has to run
                                            // before add() can start another turn.
                                            if (!shown) return timer.Invalidate();
                                            *next = (*next + 1) % kFrames;
                                            shown->setImage((*frames)[*next]);
                                          });
}

void ProfileIconRotation::remove() {
  if (!timer_) return;
  timer_->Invalidate();
  timer_.reset();
  if (std::shared_ptr<UIImageView> view = view_.lock()) view->setImage(upright_);
  upright_.reset();
  view_.reset();
}

std::shared_ptr<UIImage> ProfileIconRotation::rotated(const UIImage& image, double radians) {
  const CGImageRef& source = image.CGImage();
  if (!source) return nullptr;
  const int w = source->width();
  const int h = source->height();
  auto turned = std::make_shared<CGImage>(w, h);
  const double cx = (w - 1) / 2.0;
  const double cy = (h - 1) / 2.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  // Each target pixel samples the source where the inverse turn puts it,
  // blending its four neighbours.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx;
      const double dy = y - cy;
      // At a quarter turn c is 0 and s is 1, so the target pixel one right of the centre reads the
      // source pixel one above it, which is a clockwise turn.
      const double sx = c * dx + s * dy + cx;
      const double sy = -s * dx + c * dy + cy;
      // floor rather than a plain cast: -0.3 has to give -1 with fx 0.7, since cutting to 0 would
      // make a weight negative.
      const int x0 = int(std::floor(sx));
      const int y0 = int(std::floor(sy));
      const double fx = sx - x0;
      const double fy = sy - y0;
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
          const int px = x0 + i;
          const int py = y0 + j;
          // Neighbours outside the source add nothing, so edges fade out and corners turned past
          // the frame are cut off.
          if (px < 0 || py < 0 || px >= w || py >= h) continue;
          const double weight = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
          const uint8_t* p = source->pixel(px, py);
          for (int k = 0; k < 4; ++k) sum[k] += weight * p[k];
        }
      }
      uint8_t* out = turned->pixel(x, y);
      for (int k = 0; k < 4; ++k) out[k] = uint8_t(std::clamp(std::lround(sum[k]), 0L, 255L));
    }
  }
  std::shared_ptr<UIImage> result =
      UIImage::imageWithCGImage(std::move(turned), image.scale(), image.imageOrientation());
  if (!result) return nullptr;
  result = result->withRenderingMode(image.renderingMode());
  result->setName(image.name(), image.isPlaceholder());
  return result;
}
