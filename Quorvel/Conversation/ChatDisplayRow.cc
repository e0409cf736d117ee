#include "Quorvel/Conversation/ChatDisplayRow.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <memory>

#include "Quorvel/AppShell/Theme.h"

namespace {

// Day keys of many messages from one calendar: making the zone's formatter
// and calendar costs far more than reading a day from them.
class DayKeyReader {
 public:
  DayKeyReader() {
    // The formatter carries the zone the day labels are read in, so that a
    // key changes exactly where the label does.
    std::unique_ptr<icu::SimpleDateFormat> formatter = Theme::makeDateFormatter("yyyy");
    if (!formatter) return;
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(formatter->getTimeZone(), status);
    if (U_SUCCESS(status)) calendar_ = std::move(calendar);
  }

  std::string keyOf(int64_t sentAt) {
    if (sentAt < 1 || !calendar_) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar& calendar = *calendar_;
    calendar.setTime(static_cast<UDate>(sentAt), status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status)) return {};
    return std::to_string(static_cast<int64_t>(start / 1000));
  }

 private:
  std::unique_ptr<icu::GregorianCalendar> calendar_;
};

}  // namespace

std::string ChatDayKey(int64_t sentAt) {
  if (sentAt < 1) return {};
  return DayKeyReader().keyOf(sentAt);
}

std::vector<ChatDisplayRow> ChatDisplayRowsWithDays(
    const std::vector<QuorvelDisplayMessage>& messages, int64_t nowMillis) {
  std::vector<ChatDisplayRow> rows;
  rows.reserve(messages.size() + 2);
  DayKeyReader days;
  std::string previousKey;
  for (size_t i = 0; i < messages.size(); ++i) {
    std::string key = days.keyOf(messages[i].sentAt);
    if (i == 0 || key != previousKey) {
      rows.push_back(ChatDisplayRow::date(Theme::dayLabelText(messages[i].sentAt, nowMillis)));
    }
    previousKey = std::move(key);
    rows.push_back(ChatDisplayRow::message(messages[i], i));
  }
  return rows;
}
