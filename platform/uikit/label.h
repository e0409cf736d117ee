// Text that a person reads: one line, or several wrapping at the width; plain
// or attributed (ranges of other fonts, colours, underlines and links). A tap
// on a link's characters reaches the link handler; a tap beside them passes
// on to the views below, as on a label without links.
#ifndef PLATFORM_UIKIT_LABEL_H_
#define PLATFORM_UIKIT_LABEL_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/font.h"
#include "platform/uikit/attributed_string.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

enum class NSTextAlignment { natural, left, center, right };
// How a one-line plain text that does not fit is cut: at the edge, or with
// an ellipsis at its start, end or middle.
enum class NSLineBreakMode { byClipping, byTruncatingHead, byTruncatingTail, byTruncatingMiddle };

class TextLayout;

class UILabel : public UIView {
 public:
  using LinkHandler = std::function<void(const std::string& link, NSRange range)>;

  UILabel();
  ~UILabel() override;

  const std::string& text() const { return text_; }
  // Drops the attributed text.
  void setText(std::string text);
  // Null unless attributed text was set.
  const std::optional<NSAttributedString>& attributedText() const { return attributed_; }
  void setAttributedText(std::optional<NSAttributedString> text);
  const UIFont& font() const { return font_; }
  void setFont(UIFont font);
  const UIColor& textColor() const { return text_color_; }
  void setTextColor(UIColor color);
  // 0: as many lines as the text needs.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int lines);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  // Applies to plain text on one line or on a limited number of lines (the
  // last one is shortened); the tail unless set.
  NSLineBreakMode lineBreakMode() const { return line_break_; }
  void setLineBreakMode(NSLineBreakMode mode);
  // The plain text as drawn at the label's width, shortened by the line
  // break mode where it does not fit; on several lines, the lines drawn
  // joined by line feeds.
  std::string drawnText() const;

  // Taps on links; setting one makes the label take touches.
  void setLinkHandler(LinkHandler handler);
  // The character (UTF-16 index) drawn under |point| of the label, if any.
  std::optional<size_t> characterIndexAtPoint(CGPoint point) const;
  // Where the part of |range| on its first line is drawn, in the label's points.
  std::optional<CGRect> boundingRectForCharacterRange(NSRange range) const;

  CGSize sizeThatFits(CGSize size) const override;
  // What sizeThatFits gives at |width| for a label of plain |text| in
  // |font| on as many lines as it needs, without making one.
  static CGSize wrappedSize(const std::string& text, const UIFont& font, double width);
  std::string displayedText() const override { return text_; }
  bool touchBegan(CGPoint point) override;
  bool touchEnded(CGPoint point) override;
  void touchCancelled() override;

  // Toolkit call: the layout the label's widget draws, or null for plain text.
  TextLayout* nativeLayout() const;
  // Where that layout is drawn inside the label (centred vertically).
  CGPoint nativeTextOrigin() const;

 private:
  void applyLook();
  // The look applied is that of the properties now: setting one to the
  // value it has does nothing (a cell configured again sets them all). A
  // dynamic colour applied in another appearance is not current.
  bool lookIsCurrent() const;
  // A new text may need another size: the views laying the label out do it
  // again at the next turn of the main queue.
  void sizeMayHaveChanged();
  void rebuildLayout();
  // Drops the measures below: the text, font or lines changed.
  void forgetMeasures();
  std::optional<std::pair<NSRange, std::string>> linkAt(CGPoint point) const;

  std::string text_;
  std::optional<NSAttributedString> attributed_;
  std::unique_ptr<TextLayout> layout_;
  UIFont font_ = UIFont::systemFont(17);
  UIColor text_color_ = UIColor::label();
  RGBA applied_colour_;
  int lines_ = 1;
  NSTextAlignment alignment_ = NSTextAlignment::natural;
  NSLineBreakMode line_break_ = NSLineBreakMode::byTruncatingTail;
  LinkHandler link_handler_;
  std::optional<NSRange> pressed_link_;
  // Measuring shapes the whole text, and stacks ask several times a layout:
  // the plain text's size on one line, its wrapped size at the last width
  // asked, the shortened copy drawn at the last width, and the attributed
  // text's size.
  mutable std::optional<CGSize> one_line_size_;
  mutable std::optional<std::pair<double, CGSize>> wrapped_size_;
  mutable std::optional<std::pair<double, std::string>> shortened_;
  // The attributed text's size at the last wrapping width asked (-1: one line).
  mutable std::optional<std::pair<double, CGSize>> attributed_size_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_LABEL_H_
