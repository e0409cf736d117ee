// What the conversation list shows while it has no rows: an icon, a title,
// a line of help and a button that starts a new chat.
#ifndef QUORVEL_CONVERSATIONLIST_CONVERSATIONEMPTYSTATEVIEW_H_
#define QUORVEL_CONVERSATIONLIST_CONVERSATIONEMPTYSTATEVIEW_H_

#include <functional>
#include <memory>

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

class ConversationEmptyStateView : public platform::uikit::UIView {
 public:
  // Made through make: the button's action holds the view weakly.
  static std::shared_ptr<ConversationEmptyStateView> make();
  ConversationEmptyStateView();

  // Does nothing while onStartConversation is unset.
  void startConversation();

  std::function<void()> onStartConversation;

  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UIButton>& startButton() const { return startButton_; }

 private:
  void pinStack();

  std::shared_ptr<platform::uikit::UIView> iconBackgroundView_;
  std::shared_ptr<platform::uikit::UIImageView> iconImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UIButton> startButton_;
  std::shared_ptr<platform::uikit::UIView> stack_;
};

#endif  // QUORVEL_CONVERSATIONLIST_CONVERSATIONEMPTYSTATEVIEW_H_
