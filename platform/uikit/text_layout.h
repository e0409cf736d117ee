// Inside the toolkit only: attributed text laid out in a Qt text document, as
// labels draw it and text views edit it. Document positions are UTF-16
// units, as the attributed text's ranges are.
#ifndef PLATFORM_UIKIT_TEXT_LAYOUT_H_
#define PLATFORM_UIKIT_TEXT_LAYOUT_H_

#include <QPainter>
#include <QTextDocument>
#include <memory>
#include <optional>

#include "platform/graphics/geometry.h"
#include "platform/uikit/attributed_string.h"
#include "platform/uikit/label.h"

namespace platform::uikit {

// Replaces |document|'s content with |text|; runs without a font or a colour
// take |font| and |color|, links without a colour the system blue.
void FillDocument(QTextDocument& document, const NSAttributedString& text, const UIFont& font,
                  const UIColor& color);
// What |document| holds, as attributed text (fonts as their sizes and weights).
NSAttributedString AttributedFromDocument(const QTextDocument& document);
// The character under |point| (in the document's coordinates), if any.
std::optional<size_t> CharacterIndexAt(const QTextDocument& document, QPointF point);
// The part of |range| on its first line, in the document's coordinates.
std::optional<CGRect> FirstLineRectOf(const QTextDocument& document, NSRange range);
// The height of the first |lines| lines (0: all).
double LinesHeight(const QTextDocument& document, int lines);

// A label's attributed text, laid out at the label's width.
class TextLayout {
 public:
  TextLayout(const NSAttributedString& text, const UIFont& font, const UIColor& color,
             NSTextAlignment alignment);
  // |width| < 0: one line as long as the text.
  void setWidth(double width);
  CGSize size(int lines) const;
  QTextDocument& document() { return document_; }
  const QTextDocument& document() const { return document_; }

 private:
  QTextDocument document_;
  bool laid_out_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TEXT_LAYOUT_H_
