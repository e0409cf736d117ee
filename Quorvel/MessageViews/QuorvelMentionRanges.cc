/*
 * Turns member names into "@" candidates and searches a text for them. Text and candidates are
 * converted from UTF-8 to UTF-16, so the positions found are the ones attributed strings use.
 * Candidates are tried in the order given, and a range once accepted blocks later ones that
 * overlap it, so that order decides who wins.
 */
#include "Quorvel/MessageViews/QuorvelMentionRanges.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/foundation/whitespace.h"

namespace {

icu::UnicodeString UTF16(const std::string& text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

// One UTF-16 unit on its own: half of a surrogate pair is neither.
bool IsSeparator(char16_t unit) {
  return platform::foundation::IsWhitespaceOrNewline(char32_t(unit)) || u_ispunct(unit);
}

bool Overlaps(const platform::uikit::NSRange& a, const platform::uikit::NSRange& b) {
  // Ranges are half open: {0, 4} and {4, 3} touch without overlapping.
  return a.location < b.end() && b.location < a.end();
}

}  // namespace

std::vector<QuorvelMentionToken> QuorvelMentionCandidates(
    int64_t mentionType, const std::map<std::string, std::string>& displayNames) {
  std::vector<QuorvelMentionToken> candidates;
  if (mentionType == 2) candidates.emplace_back("@所有人", QuorvelMentionTarget::allMembers());
  for (const auto& [userId, name] : displayNames) {
    candidates.emplace_back("@" + name, QuorvelMentionTarget::user(userId));
  }
  return mentionHighlightOrder(std::move(candidates));
}

std::vector<QuorvelMentionRange> QuorvelFindMentionRanges(
    const std::string& text, const std::vector<QuorvelMentionToken>& candidates) {
  std::vector<QuorvelMentionRange> ranges;
  const icu::UnicodeString units = UTF16(text);
  const int32_t end = units.length();
  for (const auto& [mention, target] : candidates) {
    const icu::UnicodeString needle = UTF16(mention);
    const int32_t length = needle.length();
    if (length == 0) continue;
    std::vector<platform::uikit::NSRange> found;
    int32_t start = 0;
    while (start + length <= end) {
      const int32_t at = units.indexOf(needle, start);
      if (at < 0) break;
      found.push_back({size_t(at), size_t(length)});
      // Goes on after this occurrence, so a candidate never overlaps itself.
      start = at + std::max(length, int32_t{1});
    }
    for (const auto& range : found) {
      const int32_t before = int32_t(range.location) - 1;
      const int32_t after = int32_t(range.end());
      // A before of -1 means the mention opens the text, which counts as a boundary just as
      // reaching end does.
      if (before >= 0 && !IsSeparator(units.charAt(before))) continue;
      if (after < end && !IsSeparator(units.charAt(after))) continue;
      // Two members of the same name give the same range, and the candidate tried first keeps it.
      const bool taken = std::any_of(ranges.begin(), ranges.end(),
                                     [&](const auto& kept) { return Overlaps(kept.range, range); });
      if (taken) continue;
      ranges.push_back({range, target});
    }
  }
  return ranges;
}
