// What the call pill of a call message reads: its text and how it is
// announced. Title and detail are trimmed of white space and line breaks; a
// call without a title is a "通话".
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELCALLPILLTEXT_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELCALLPILLTEXT_H_

#include <string>
#include <vector>

struct QuorvelCallPillText {
  // The trimmed title, "通话" when it was empty.
  std::string title;
  // The trimmed detail.
  std::string detail;
  // Title " · " detail; the title alone without a detail; the detail alone
  // when only the title was empty.
  std::string pillText;

  static QuorvelCallPillText make(const std::string& title, const std::string& detail);
  // The announcement with the time: title, detail and time, empty ones left
  // out, joined with the full-width comma.
  std::string accessibilityLabel(const std::string& timeText) const;
};

// |parts| without the empty ones, joined with "，".
std::string QuorvelJoinedAccessibilityLabel(const std::vector<std::string>& parts);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELCALLPILLTEXT_H_
