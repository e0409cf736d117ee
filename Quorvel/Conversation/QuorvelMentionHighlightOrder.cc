/*
 * Counts text in UTF-16 units and orders mention tokens by that length of their first part,
 * longest first.
 */
#include "Quorvel/Conversation/QuorvelMentionHighlightOrder.h"

#include <unicode/unistr.h>

#include <algorithm>

// A character outside the basic plane counts as two: "中😀" gives 1 + 2 = 3, though it is seven
// bytes of UTF-8.
size_t QuorvelUTF16Length(std::string_view text) {
  return static_cast<size_t>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size()))).length());
}

std::vector<QuorvelMentionToken> mentionHighlightOrder(std::vector<QuorvelMentionToken> tokens) {
  std::vector<std::pair<size_t, QuorvelMentionToken>> measured;
  measured.reserve(tokens.size());
  for (auto& token : tokens) {
    // Measured once per token, before the move empties it, and not again in each comparison.
    const size_t length = QuorvelUTF16Length(token.first);
    measured.emplace_back(length, std::move(token));
  }
  // Stable, so tokens of equal length keep their incoming order: lengths 2, 5, 2 come out as 5, 2,
  // 2 with the first 2 still ahead.
  std::stable_sort(measured.begin(), measured.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<QuorvelMentionToken> ordered;
  ordered.reserve(measured.size());
  for (auto& entry : measured) ordered.push_back(std::move(entry.second));
  return ordered;
}
