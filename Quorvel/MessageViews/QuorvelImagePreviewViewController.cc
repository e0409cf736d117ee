/*
 * Shows one image full screen on black with a close button in the top right corner. The
 * constructor only stores the image and creates the subviews; viewDidLoad configures them, adds
 * them and ties them to the root view. A tap on the button runs closePreview, which dismisses the
 * controller.
 */
#include "Quorvel/MessageViews/QuorvelImagePreviewViewController.h"

#include <utility>

#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"

namespace ui = platform::uikit;

QuorvelImagePreviewViewController::QuorvelImagePreviewViewController(
    std::shared_ptr<ui::UIImage> image)
    : image_(std::move(image)),
      imageView_(std::make_shared<ui::UIImageView>()),
      closeButton_(ui::UIButton::make(ui::UIButtonType::system)) {}

void QuorvelImagePreviewViewController::viewDidLoad() {
  ui::UIView& root = *view();
  root.setBackgroundColor(ui::UIColor::black());

  imageView_->setImage(image_);
  // Aspect fit keeps the picture's proportions, leaving the black background visible where its
  // shape differs from the screen's.
  imageView_->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(imageView_);

  closeButton_->setImage(templateSymbol("xmark.circle.fill"));
  closeButton_->setTintColor(ui::UIColor::white());
  closeButton_->setAccessibilityLabel("关闭图片预览");
  closeButton_->setAccessibilityIdentifier("imagePreviewCloseButton");
  closeButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The button belongs to this controller, so an action holding a strong pointer would keep the
  // controller alive through its own button. The weak pointer is locked for each tap, which also
  // keeps the controller alive during the dismissal.
  std::weak_ptr<ui::UIViewController> weak = weak_from_this();
  closeButton_->addAction(ui::UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelImagePreviewViewController>(weak.lock())) {
      self->closePreview();
    }
  });
  // Added after the image view, which covers the whole root, so that the button lies on top of it.
  root.addSubview(closeButton_);

  ui::NSLayoutConstraint::activateConstraints({
      // The picture fills the whole screen; only the button keeps off the
      // status bar.
      imageView_->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      imageView_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      imageView_->topAnchor().constraintEqualToAnchor(root.topAnchor()),
      imageView_->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      closeButton_->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor(), 12),
      closeButton_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -16),
      closeButton_->widthAnchor().constraintEqualToConstant(32),
      closeButton_->heightAnchor().constraintEqualToConstant(32),
  });
}

void QuorvelImagePreviewViewController::closePreview() { dismiss(true); }
