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
  setFont(font);
  setTextColor(colour);
  setText(text);
}

void QuorvelMentionLabel::clearContent() {
  mentionRanges.clear();
  setText("");
  setAccessibilityIdentifier("");
  setAccessibilityValue("");
}
