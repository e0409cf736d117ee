// The scroll view of a composer sheet: one vertical stack 20 points inside
// its leading, trailing and top edges and 24 above the end of the content,
// as wide as the visible width minus 40, so the form only scrolls up and
// down. Dragging it puts the keyboard away.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELFORMSCROLLVIEW_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELFORMSCROLLVIEW_H_

#include <memory>

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"

class QuorvelFormScrollView : public platform::uikit::UIScrollView {
 public:
  explicit QuorvelFormScrollView(std::shared_ptr<platform::uikit::UIStackView> contentStack);

  const std::shared_ptr<platform::uikit::UIStackView>& contentStack() const { return stack_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIStackView> stack_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELFORMSCROLLVIEW_H_
