/*
 * Turns attributed text into a QTextDocument and back, and answers questions about its laid-out
 * lines. FillDocument writes each attribute run with its own format, and AttributedFromDocument
 * walks blocks and fragments to rebuild the runs. The hit test, the range rectangle and the height
 * read the lines Qt has laid out, so the document needs a layout before they are asked. TextLayout
 * sees to that for its own document: construct it, call setWidth, then size.
 */
#include "platform/uikit/text_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <cmath>

#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {
namespace {

// A run's own attributes win over the defaults passed in. Without a colour of its own a link is
// system blue, even when color is given. Every underline style but none becomes Qt's plain
// underline.
QTextCharFormat FormatOf(const NSAttributes& a, const UIFont& font, const UIColor& color) {
  QTextCharFormat format;
  format.setFont(ToQFont(a.font.value_or(font)));
  UIColor fore = a.foregroundColor.value_or(a.link ? UIColor::systemBlue() : color);
  format.setForeground(ToQColor(fore));
  if (a.backgroundColor) format.setBackground(ToQColor(*a.backgroundColor));
  if (a.link) {
    format.setAnchor(true);
    format.setAnchorHref(ToQString(*a.link));
  }
  if (a.underlineStyle && *a.underlineStyle != NSUnderlineStyle::none) {
    format.setFontUnderline(true);
    if (a.underlineColor) format.setUnderlineColor(ToQColor(*a.underlineColor));
  }
  return format;
}

// Rounds down to the nearest weight the toolkit names here: ExtraBold comes back as bold, Light as
// regular.
UIFontWeight WeightOf(int weight) {
  if (weight >= QFont::Bold) return UIFontWeight::bold;
  if (weight >= QFont::DemiBold) return UIFontWeight::semibold;
  if (weight >= QFont::Medium) return UIFontWeight::medium;
  return UIFontWeight::regular;
}

UIColor ColorOf(const QColor& c) { return UIColor(c.redF(), c.greenF(), c.blueF(), c.alphaF()); }

}  // namespace

void FillDocument(QTextDocument& document, const NSAttributedString& text, const UIFont& font,
                  const UIColor& color) {
  document.clear();
  // Qt's default margin would shift every line and add to the measured size.
  document.setDocumentMargin(0);
  document.setDefaultFont(ToQFont(font));
  QTextCursor cursor(&document);
  // Cut as a QString because the ranges count UTF-16 units, which UTF-8 byte offsets would not
  // match. Runs {0, 3} and {3, 3} of "Hi you" insert "Hi " and "you".
  const QString all = ToQString(text.string());
  text.enumerateAttributes({0, text.length()}, [&](const NSAttributes& a, NSRange range) {
    cursor.insertText(all.mid(qsizetype(range.location), qsizetype(range.length)),
                      FormatOf(a, font, color));
  });
}

// Each block break becomes one "\n", styled like the character before it. A break also takes one
// position in the document, so the indices of both forms agree.
NSAttributedString AttributedFromDocument(const QTextDocument& document) {
  NSMutableAttributedString out;
  bool first_block = true;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // A flag and not the output's length, because an empty first block still needs its break:
    // blocks "" and "b" give "\nb".
    if (!first_block)
      out.append("\n", out.length() > 0 ? out.attributesAt(out.length() - 1) : NSAttributes());
    first_block = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat f = fragment.charFormat();
      NSAttributes a;
      const QFont qfont = f.font();
      // Qt reports a pixel size of -1 for a font set in points, hence the fallback.
      a.font = UIFont::systemFont(qfont.pixelSize() > 0 ? qfont.pixelSize() : qfont.pointSizeF(),
                                  WeightOf(qfont.weight()));
      // Without a brush the colour stays unset, so a later FillDocument can apply its default.
      if (f.foreground().style() != Qt::NoBrush)
        a.foregroundColor = ColorOf(f.foreground().color());
      if (f.background().style() != Qt::NoBrush)
        a.backgroundColor = ColorOf(f.background().color());
      if (f.isAnchor() && !f.anchorHref().isEmpty()) a.link = FromQString(f.anchorHref());
      if (f.fontUnderline()) a.underlineStyle = NSUnderlineStyle::single;
      out.append(FromQString(fragment.text()), a);
    }
  }
  return out;
}

// Finds the line whose height spans the point, then the character on it. A line's bottom edge
// belongs to the next line, and the blank space beside a short line gives no character.
std::optional<size_t> CharacterIndexAt(const QTextDocument& document, QPointF point) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (layout == nullptr) continue;
    const QPointF origin = layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      const double top = origin.y() + line.y();
      if (point.y() < top || point.y() >= top + line.height()) continue;
      const double x = point.x() - origin.x();
      if (x < line.x() || x >= line.x() + line.naturalTextWidth()) return std::nullopt;
      const int position = line.xToCursor(x, QTextLine::CursorOnCharacter);
      if (position < line.textStart() || position >= line.textStart() + line.textLength()) {
        return std::nullopt;
      }
      // The line counts from its block's start: position 2 in a block that starts at 6 is document
      // index 8.
      return size_t(block.position() + position);
    }
  }
  return std::nullopt;
}

std::optional<CGRect> FirstLineRectOf(const QTextDocument& document, NSRange range) {
  if (range.length == 0) return std::nullopt;
  QTextBlock block = document.findBlock(int(range.location));
  if (!block.isValid() || block.layout() == nullptr) return std::nullopt;
  const QTextLayout* layout = block.layout();
  const int start = int(range.location) - block.position();
  const QTextLine line = layout->lineForTextPosition(start);
  if (!line.isValid()) return std::nullopt;
  // Cuts the range at the line's end. For range {12, 20} in a block starting at 10, whose first
  // line holds 8 units, start is 2 and end is min(22, 8) = 8.
  const int end =
      std::min(int(range.end()) - block.position(), line.textStart() + line.textLength());
  const double x1 = line.cursorToX(start);
  const double x2 = line.cursorToX(end);
  const QPointF origin = layout->position();
  // In right-to-left text the end can lie left of the start, so the smaller x is the edge.
  return CGRect{origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1),
                line.height()};
}

// Gives the bottom of the last line counted, not a sum of line heights, so gaps between blocks are
// included. Lines are counted across blocks; asking for more than there are gives the full height.
double LinesHeight(const QTextDocument& document, int lines) {
  double height = 0;
  int seen = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (layout == nullptr) continue;
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      height = layout->position().y() + line.y() + line.height();
      if (lines > 0 && ++seen >= lines) return height;
    }
  }
  return height;
}

// Any alignment but center and right is laid out from the left.
TextLayout::TextLayout(const NSAttributedString& text, const UIFont& font, const UIColor& color,
                       NSTextAlignment alignment) {
  FillDocument(document_, text, font, color);
  QTextOption option = document_.defaultTextOption();
  Qt::Alignment h = Qt::AlignLeft;
  if (alignment == NSTextAlignment::center) h = Qt::AlignHCenter;
  if (alignment == NSTextAlignment::right) h = Qt::AlignRight;
  option.setAlignment(h);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document_.setDefaultTextOption(option);
}

void TextLayout::setWidth(double width) {
  // Qt reads -1 as no width limit, so other widths are kept at 1 or more: 0 becomes 1.
  const double text_width = width < 0 ? -1 : std::max(1.0, width);
  // A new document's text width is already -1, so without laid_out_ a first call with a negative
  // width would return before turning wrapping off.
  if (laid_out_ && document_.textWidth() == text_width) return;
  laid_out_ = true;
  QTextOption option = document_.defaultTextOption();
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  document_.setDefaultTextOption(option);
  document_.setTextWidth(text_width);
  (void)document_.size();  // lays out now, so lines can be read
}

// Rounded up so a fraction of a point doesn't cut or rewrap the text. The line limit affects only
// the height; the width covers the whole document.
CGSize TextLayout::size(int lines) const {
  return {std::ceil(document_.idealWidth()), std::ceil(LinesHeight(document_, lines))};
}

}  // namespace platform::uikit
