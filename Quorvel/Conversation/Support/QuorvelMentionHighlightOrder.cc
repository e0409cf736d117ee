/*
 * Measures each mention text once, sorts on that length, then drops the lengths and returns the
 * tokens.
 */
#include "Quorvel/Conversation/Support/QuorvelMentionHighlightOrder.h"

#include <algorithm>

#include "platform/uikit/attributed_string.h"

std::vector<QuorvelMentionToken> mentionHighlightOrder(std::vector<QuorvelMentionToken> tokens) {
  std::vector<std::pair<size_t, QuorvelMentionToken>> measured;
  measured.reserve(tokens.size());
  for (auto& token : tokens) {
    const size_t length = platform::uikit::Utf16Length(token.first);
    // The token is moved only after its length has been taken.
    measured.emplace_back(length, std::move(token));
  }
  // A stable sort with a strict comparison keeps equally long texts in the given order.
  std::stable_sort(measured.begin(), measured.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<QuorvelMentionToken> ordered;
  ordered.reserve(measured.size());
  for (auto& entry : measured) ordered.push_back(std::move(entry.second));
  return ordered;
}
