/*
 * Turns a call's title and detail into the pill's text and its spoken label.
 */
#include "Quorvel/Conversation/Support/QuorvelCallPillText.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"

namespace {
constexpr char kCall[] = "通话";
}  // namespace

QuorvelCallPillText QuorvelCallPillText::make(const std::string& title, const std::string& detail) {
  QuorvelCallPillText text;
  // Kept apart from text.title, where the default hides that nothing was given: "" with "已取消" must
  // read "已取消", not "通话 · 已取消".
  const std::string given = QuorvelTrimmed(title);
  text.title = given.empty() ? kCall : given;
  text.detail = QuorvelTrimmed(detail);
  if (text.detail.empty()) {
    text.pillText = text.title;
  } else if (given.empty()) {
    text.pillText = text.detail;
  } else {
    text.pillText = text.title + " · " + text.detail;
  }
  return text;
}

std::string QuorvelCallPillText::accessibilityLabel(const std::string& timeText) const {
  return QuorvelJoinedAccessibilityLabel({title, detail, QuorvelTrimmed(timeText)});
}

std::string QuorvelJoinedAccessibilityLabel(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // Tests the text so far, not the index, so a skipped first part leaves no leading comma.
    if (!joined.empty()) joined += "，";
    joined += part;
  }
  return joined;
}
