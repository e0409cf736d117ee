// The card the global search shows when it has no row: the search icon, a
// title and a line under it, and up to two buttons (the prompt card's
// shortcuts to adding a friend and starting a group).
#ifndef QUORVEL_CONVERSATIONLIST_QUORVELSEARCHEMPTYVIEW_H_
#define QUORVEL_CONVERSATIONLIST_QUORVELSEARCHEMPTYVIEW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

class QuorvelSearchEmptyView : public platform::uikit::UIView {
 public:
  static std::shared_ptr<QuorvelSearchEmptyView> make();
  QuorvelSearchEmptyView();

  std::function<void()> onPrimaryAction;
  std::function<void()> onSecondaryAction;

  // An absent title leaves its button out; without both the buttons'
  // stack is hidden.
  void configure(const std::string& title, const std::string& subtitle,
                 const std::optional<std::string>& primaryTitle,
                 const std::optional<std::string>& secondaryTitle);

  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UIButton>& primaryButton() const { return primaryButton_; }
  const std::shared_ptr<platform::uikit::UIButton>& secondaryButton() const {
    return secondaryButton_;
  }
  const std::shared_ptr<platform::uikit::UIStackView>& actionStack() const { return actionStack_; }

  // Fits the card's height to what it holds at the view's width.
  void layoutSubviews() override;

 private:
  void build();

  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UIImageView> iconView_;
  std::shared_ptr<platform::uikit::UIButton> primaryButton_;
  std::shared_ptr<platform::uikit::UIButton> secondaryButton_;
  std::shared_ptr<platform::uikit::UIStackView> actionStack_;
  std::shared_ptr<platform::uikit::UIView> cardView_;
  std::shared_ptr<platform::uikit::UIStackView> textStack_;
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
  platform::uikit::Constraint cardHeight_;
};

#endif  // QUORVEL_CONVERSATIONLIST_QUORVELSEARCHEMPTYVIEW_H_
