// One action of the attachment panel: a tinted rounded square with the
// icon, the title under it. It reports a touch that ends inside it, or an
// assistive activation, through onTap, and only while its action is
// available; it uses no target-action pair.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTACTIONBUTTON_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTACTIONBUTTON_H_

#include <functional>
#include <memory>

#include "Quorvel/Conversation/Support/QuorvelAttachmentPanelView.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class QuorvelAttachmentActionButton : public platform::uikit::UIButton {
 public:
  // Made only by the panel, built at once.
  static std::shared_ptr<QuorvelAttachmentActionButton> make(
      QuorvelAttachmentPanelView::Action action);

  class Key {
    friend class QuorvelAttachmentActionButton;
    Key() = default;
  };
  QuorvelAttachmentActionButton(Key, QuorvelAttachmentPanelView::Action action);

  std::function<void()> onTap;

  const std::shared_ptr<platform::uikit::UIView>& iconContainerView() const {
    return iconContainerView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& iconImageView() const {
    return iconImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& actionTitleLabel() const {
    return actionTitleLabel_;
  }
  bool actionIsAvailable() const { return actionIsAvailable_; }

  // Assistive activation: true when it was handled.
  bool accessibilityActivate();

  bool touchBegan(platform::uikit::CGPoint point) override;
  bool touchEnded(platform::uikit::CGPoint point) override;

 private:
  void build(QuorvelAttachmentPanelView::Action action);

  std::shared_ptr<platform::uikit::UIView> iconContainerView_;
  std::shared_ptr<platform::uikit::UIImageView> iconImageView_;
  std::shared_ptr<platform::uikit::UILabel> actionTitleLabel_;
  bool actionIsAvailable_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTACTIONBUTTON_H_
