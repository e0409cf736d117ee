#include "Quorvel/Conversation/Support/ChatDisplayRow.h"

#include <optional>

#include "Quorvel/AppShell/Theme.h"

// The zone's calendar is the theme's, made once: making one per render cost
// more than reading every day of the list from it.
std::string ChatDayKey(int64_t sentAt) {
  const std::optional<int64_t> start = Theme::dayStartSeconds(sentAt);
  return start ? std::to_string(*start) : std::string();
}

std::vector<ChatDisplayRow> ChatDisplayRowsWithDays(
    const std::vector<QuorvelDisplayMessage>& messages, int64_t nowMillis) {
  std::vector<ChatDisplayRow> rows;
  rows.reserve(messages.size() + 2);
  std::string previousKey;
  for (size_t i = 0; i < messages.size(); ++i) {
    std::string key = ChatDayKey(messages[i].sentAt);
    if (i == 0 || key != previousKey) {
      rows.push_back(ChatDisplayRow::date(Theme::dayLabelText(messages[i].sentAt, nowMillis)));
    }
    previousKey = std::move(key);
    rows.push_back(ChatDisplayRow::message(messages[i], i));
  }
  return rows;
}
