// A short message over a view: a rounded card near the bottom that fades in,
// stays, fades out sliding down a little, and removes itself, on the main
// queue's clock. Toasts do not replace each other: one asked for while
// another is on screen follows it once it is gone, each for its own time.
// An empty message shows nothing.
#ifndef PLATFORM_UIKIT_TOAST_H_
#define PLATFORM_UIKIT_TOAST_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class Toast {
 public:
  struct Style {
    double fadeIn = 0.2;
    double stay = 1.5;
    double fadeOut = 0.2;
    double bottomMargin = 20;
    double sideMargin = 20;
    double startOffset = 10;
    double endOffset = 8;
    std::string identifier = "toastMessage";
    // An icon shown before the text in a small badge; none when empty.
    std::string iconName;
    UIColor accent = UIColor::systemBlue();
  };

  // The card added to |host| now or after the toasts before it, or null
  // for an empty message.
  static std::shared_ptr<UIView> show(UIView& host, const std::string& message, const Style& style);
  static std::shared_ptr<UIView> show(UIView& host, const std::string& message) {
    return show(host, message, Style());
  }
  // The labels of the toasts on screen now, oldest first.
  static std::vector<std::shared_ptr<UILabel>> visibleToasts();
  // The labels of the toasts waiting for their turn, first in line first.
  static std::vector<std::shared_ptr<UILabel>> waitingToasts();

 private:
  static void place(UIView& host, UIView& card, UILabel& label, const Style& style);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TOAST_H_
