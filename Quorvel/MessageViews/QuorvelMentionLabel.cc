/*
 * Finds the mentions in a text through the shared range search, styles them in an attributed
 * string and keeps their ranges for whoever handles the taps.
 */
#include "Quorvel/MessageViews/QuorvelMentionLabel.h"

namespace ui = platform::uikit;

QuorvelMentionLabel::QuorvelMentionLabel() {
  setUserInteractionEnabled(false);
  setIsAccessibilityElement(false);
}

std::vector<QuorvelMentionToken> QuorvelMentionLabel::mentionCandidates(
    int64_t mentionType, const std::map<std::string, std::string>& displayNames) {
  return QuorvelMentionCandidates(mentionType, displayNames);
}

void QuorvelMentionLabel::applyMentionText(const std::string& text, const ui::UIFont& font,
                                           const ui::UIColor& colour, int64_t mentionType,
                                           const std::map<std::string, std::string>& displayNames) {
  mentionRanges = QuorvelFindMentionRanges(text, mentionCandidates(mentionType, displayNames));
  ui::NSMutableAttributedString shown(text, {.font = font, .foregroundColor = colour});
  const ui::NSAttributes mention = {
      .font = ui::UIFont::systemFont(font.pointSize, ui::UIFontWeight::semibold),
      .foregroundColor = colour,
      .underlineStyle = ui::NSUnderlineStyle::single,
  };
  // The ranges count UTF-16 units, as the attributed string does, so they apply without
  // conversion.
  for (const MentionRange& found : mentionRanges) shown.addAttributes(mention, found.range);
  setFont(font);
  setTextColor(colour);
  // Comes last: in UIKit a font or colour set after the attributed text covers the whole string,
  // which would undo the semibold.
  setAttributedText(std::move(shown));
}

void QuorvelMentionLabel::clearContent() {
  mentionRanges.clear();
  setAttributedText(std::nullopt);
  setText("");
  setAccessibilityIdentifier("");
  setAccessibilityValue("");
}
