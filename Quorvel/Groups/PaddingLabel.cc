/*
 * Measures the text in the room the insets leave, then adds them back.
 */
#include "Quorvel/Groups/PaddingLabel.h"

using namespace platform::uikit;

PaddingLabel::PaddingLabel() = default;

CGSize PaddingLabel::sizeThatFits(CGSize size) const {
  const double horizontal = contentInsets.left + contentInsets.right;
  const double vertical = contentInsets.top + contentInsets.bottom;
  CGSize text = UILabel::sizeThatFits({std::max(0.0, size.width - horizontal), size.height});
  // Empty text gets no insets. With the default ones, a text of 20 by 12 gives 30 by 16.
  if (text.width <= 0 && text.height <= 0) return text;
  return {text.width + horizontal, text.height + vertical};
}
