#include "Quorvel/Conversation/ChatDisplayRow.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <memory>

#include "Quorvel/AppShell/Theme.h"

std::string ChatDayKey(int64_t sentAt) {
  if (sentAt < 1) return {};
  // The formatter carries the zone the day labels are read in, so that a key
  // changes exactly where the label does.
  std::unique_ptr<icu::SimpleDateFormat> formatter = Theme::makeDateFormatter("yyyy");
  if (!formatter) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(formatter->getTimeZone(), status);
  if (U_FAILURE(status)) return {};
  calendar.setTime(static_cast<UDate>(sentAt), status);
  calendar.set(UCAL_HOUR_OF_DAY, 0);
  calendar.set(UCAL_MINUTE, 0);
  calendar.set(UCAL_SECOND, 0);
  calendar.set(UCAL_MILLISECOND, 0);
  const UDate start = calendar.getTime(status);
  if (U_FAILURE(status)) return {};
  return std::to_string(static_cast<int64_t>(start / 1000));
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
