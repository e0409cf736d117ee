// Where a message's mentions stand in its text, in UTF-16 units: every
// occurrence of each candidate, longest candidates first, that has a
// separator (white space, a line break or punctuation) or the text's end on
// both sides and overlaps no mention found before it.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELMENTIONRANGES_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELMENTIONRANGES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Quorvel/Conversation/Support/QuorvelMentionHighlightOrder.h"
#include "Quorvel/Conversation/Support/QuorvelMentionTarget.h"
#include "platform/graphics/geometry.h"

struct QuorvelMentionRange {
  platform::uikit::NSRange range;
  QuorvelMentionTarget target;
  bool operator==(const QuorvelMentionRange&) const = default;
};

// "@所有人" first when |mentionType| is 2 (all members), then "@" and each
// display name in the map's order; then longest first.
std::vector<QuorvelMentionToken> QuorvelMentionCandidates(
    int64_t mentionType, const std::map<std::string, std::string>& displayNames);

// The mentions of |candidates| (already in their order) in |text|, in the
// order they were accepted: by candidate, then by place.
std::vector<QuorvelMentionRange> QuorvelFindMentionRanges(
    const std::string& text, const std::vector<QuorvelMentionToken>& candidates);

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELMENTIONRANGES_H_
