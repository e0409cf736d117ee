// Text that a person reads: one line, or several wrapping at the width.
#ifndef PLATFORM_UIKIT_LABEL_H_
#define PLATFORM_UIKIT_LABEL_H_

#include <string>

#include "platform/uikit/font.h"
#include "platform/uikit/view.h"

class QLabel;

namespace platform::uikit {

enum class NSTextAlignment { natural, left, center, right };

class UILabel : public UIView {
 public:
  UILabel();

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const UIFont& font() const { return font_; }
  void setFont(UIFont font);
  const UIColor& textColor() const { return text_color_; }
  void setTextColor(UIColor color);
  // 0: as many lines as the text needs.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int lines);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);

  CGSize sizeThatFits(CGSize size) const override;
  std::string displayedText() const override { return text_; }

 private:
  void applyLook();

  QLabel* label_;
  std::string text_;
  UIFont font_ = UIFont::systemFont(17);
  UIColor text_color_ = UIColor::label();
  int lines_ = 1;
  NSTextAlignment alignment_ = NSTextAlignment::natural;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_LABEL_H_
