/*
 * Builds a black screen with one fitted picture and a close button, then starts the load; the
 * picture appears whenever the loader answers.
 */
#include "Quorvel/Discovery/QuorvelStoryImageViewController.h"

#include "Quorvel/Discovery/QuorvelStoryImageLoad.h"

using namespace platform::uikit;

void QuorvelStoryImageViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::black());
  imageView_ = std::make_shared<UIImageView>();
  imageView_->setContentMode(UIViewContentMode::scaleAspectFit);
  imageView_->setAccessibilityIdentifier("storyImage");
  view()->addSubview(imageView_);
  closeButton_ = UIButton::make(UIButtonType::system);
  closeButton_->setImage(UIImage::systemImageNamed("xmark.circle.fill"));
  closeButton_->setTintColor(UIColor::white());
  // The button keeps its action, so a strong capture would tie screen and button into a cycle.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  closeButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->dismiss(true);
  });
  view()->addSubview(closeButton_);
  viewDidLayoutSubviews();
  // If the screen is gone when the answer arrives, the image is dropped.
  std::weak_ptr<UIImageView> shown = imageView_;
  LoadStoryImage(url_, [shown](QuorvelStoryImage image) {
    if (auto view = shown.lock()) view->setImage(std::move(image));
  });
}

void QuorvelStoryImageViewController::viewDidLayoutSubviews() {
  // Layout may run before viewDidLoad has made the subviews.
  if (!imageView_) return;
  const CGRect b = view()->bounds();
  imageView_->setFrame(b);
  // At width 390 the button's x is 390 - 16 - 34 = 340.
  closeButton_->setFrame({b.width - 16 - 34, 12, 34, 34});
}
