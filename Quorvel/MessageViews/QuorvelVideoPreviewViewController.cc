/*
 * Embeds a player view controller as a child that fills the screen and lays a round close button
 * over it. The player controller exists from construction, while its player, the button and the
 * constraints are made in viewDidLoad. Appearing starts playback and the start of disappearing
 * pauses it, so the player follows this controller's visibility.
 */
#include "Quorvel/MessageViews/QuorvelVideoPreviewViewController.h"

#include <utility>

#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"

namespace ui = platform::uikit;

QuorvelVideoPreviewViewController::QuorvelVideoPreviewViewController(std::string videoURL)
    : videoURL_(std::move(videoURL)),
      playerViewController_(std::make_shared<platform::media::PlayerViewController>()) {}

void QuorvelVideoPreviewViewController::viewDidLoad() {
  ui::UIView& root = *view();
  root.setBackgroundColor(ui::UIColor::black());

  playerViewController_->setPlayer(platform::media::MakeVideoPlayerView(videoURL_));
  // Containment has a fixed order: the child is added first, then its view, and
  // didMoveToParentViewController ends the step.
  addChildViewController(playerViewController_);
  const std::shared_ptr<ui::UIView>& player = playerViewController_->view();
  player->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(player);
  playerViewController_->didMoveToParentViewController(this);

  closeButton_ = ui::UIButton::make(ui::UIButtonType::system);
  closeButton_->setImage(templateSymbol("xmark"));
  closeButton_->setTintColor(ui::UIColor::white());
  closeButton_->setBackgroundColor(ui::UIColor::black().withAlphaComponent(0.42));
  // Half of the 36-point side set below, for a circle.
  closeButton_->setCornerRadius(18);
  closeButton_->setAccessibilityLabel("关闭视频预览");
  closeButton_->setAccessibilityIdentifier("videoPreviewCloseButton");
  closeButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The controller owns the button and the button owns its action, so a strong pointer here would
  // be a cycle that keeps the preview alive after it is dismissed.
  std::weak_ptr<ui::UIViewController> weak = weak_from_this();
  closeButton_->addAction(ui::UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelVideoPreviewViewController>(weak.lock())) {
      self->close();
    }
  });
  // After the player, so that it stays above it.
  root.addSubview(closeButton_);

  // The player reaches the screen's edges, while the button's top is measured from the safe area,
  // which keeps it clear of the status bar.
  ui::NSLayoutConstraint::activateConstraints({
      player->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      player->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      player->topAnchor().constraintEqualToAnchor(root.topAnchor()),
      player->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      closeButton_->topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor(), 12),
      closeButton_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -16),
      closeButton_->widthAnchor().constraintEqualToConstant(36),
      closeButton_->heightAnchor().constraintEqualToConstant(36),
  });
}

void QuorvelVideoPreviewViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  playerViewController_->play();
}

void QuorvelVideoPreviewViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  playerViewController_->pause();
}

void QuorvelVideoPreviewViewController::close() { dismiss(true); }
