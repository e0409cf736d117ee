// The label of a text message in the message cell: the text with its
// mentions ("@" and a member's name, or "@所有人") in semibold and
// underlined, and where they are (in UTF-16 units) with what each points to.
// It takes no touches and is no accessibility element: the message cell's
// mention button handles taps.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELMENTIONLABEL_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELMENTIONLABEL_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Quorvel/MessageViews/QuorvelMentionRanges.h"
#include "platform/graphics/font.h"
#include "platform/uikit/color.h"
#include "platform/uikit/label.h"

class QuorvelMentionLabel : public platform::uikit::UILabel {
 public:
  using MentionRange = QuorvelMentionRange;

  QuorvelMentionLabel();

  // Shows |text| in |font| and |colour| with the mentions of |mentionType|
  // (2: all members) and |displayNames| (user id to name) highlighted, and
  // rebuilds mentionRanges from nothing.
  void applyMentionText(const std::string& text, const platform::uikit::UIFont& font,
                        const platform::uikit::UIColor& colour, int64_t mentionType,
                        const std::map<std::string, std::string>& displayNames);
  // The (mention text, target) pairs looked for, longest first.
  static std::vector<QuorvelMentionToken> mentionCandidates(
      int64_t mentionType, const std::map<std::string, std::string>& displayNames);
  // Empties the label and its mentions, identifier and value included.
  void clearContent();

  std::vector<MentionRange> mentionRanges;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELMENTIONLABEL_H_
