// Small view-making helpers the group screens share.
#ifndef QUORVEL_GROUPS_GROUPSVIEWPARTS_H_
#define QUORVEL_GROUPS_GROUPSVIEWPARTS_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"

namespace groups {

// Left on, the autoresizing mask would be turned into constraints that clash with the ones
// activated by hand. The same pointer comes back, so the call can wrap the making of a view in one
// expression.
template <class View>
std::shared_ptr<View> Constrained(std::shared_ptr<View> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

// An asset or system symbol drawn in its view's tint; null when unknown.
inline std::shared_ptr<platform::uikit::UIImage> TemplateImage(const std::string& name,
                                                               bool system = false) {
  std::shared_ptr<platform::uikit::UIImage> image =
      system ? platform::uikit::UIImage::systemImageNamed(name)
             : platform::uikit::UIImage::imageNamed(name);
  // The lookup may find nothing, so the mode is applied to a found image only. A template image is
  // drawn from its opacity alone, with the tint supplying the colour.
  return image ? image->withRenderingMode(platform::uikit::UIImageRenderingMode::alwaysTemplate)
               : nullptr;
}

// One line unless told otherwise; 0 lines means no limit in UIKit.
inline std::shared_ptr<platform::uikit::UILabel> Label(const std::string& text,
                                                       const platform::uikit::UIFont& font,
                                                       const platform::uikit::UIColor& color,
                                                       int lines = 1) {
  auto label = std::make_shared<platform::uikit::UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  return label;
}

// The views are arranged in the order given. The default alignment stretches each across the axis,
// so a view that should keep its own size there needs another one.
inline std::shared_ptr<platform::uikit::UIStackView> Stack(
    const std::vector<std::shared_ptr<platform::uikit::UIView>>& views,
    platform::uikit::UILayoutConstraintAxis axis, double spacing,
    platform::uikit::UIStackViewAlignment alignment = platform::uikit::UIStackViewAlignment::fill) {
  auto stack = std::make_shared<platform::uikit::UIStackView>();
  stack->setAxis(axis);
  stack->setSpacing(spacing);
  stack->setAlignment(alignment);
  for (const auto& view : views) stack->addArrangedSubview(view);
  return stack;
}

// "<prefix><code>）", the failure toasts' form.
inline std::string FailureText(const std::string& prefix, int64_t code) {
  // Only the closing bracket is added, so |prefix| must end with the opening one: "失败（" and 5 give
  // "失败（5）".
  return prefix + std::to_string(code) + "）";
}

}  // namespace groups

#endif  // QUORVEL_GROUPS_GROUPSVIEWPARTS_H_
