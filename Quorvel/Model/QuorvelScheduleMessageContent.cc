/*
 * Writes an optional appointment into a payload and rebuilds it from there. The full record
 * travels as JSON in binaryContent, while content and searchableContent hold plain text. Decoding
 * fills a local appointment, trims and checks it, and only then stores it.
 */
#include "Quorvel/Model/QuorvelScheduleMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelText.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelScheduleMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->pushContent = "日程";
  // Without an appointment both texts are present but empty, and no JSON is written.
  if (!schedule) {
    payload->content = "";
    payload->searchableContent = "";
    return payload;
  }
  const QuorvelSchedule& s = *schedule;
  payload->content = s.title;
  std::string searchable;
  // Empty parts are skipped so that no double space appears: title "T", no location and note "N"
  // give "T N".
  for (const std::string* part : {&s.title, &s.location, &s.note}) {
    if (part->empty()) continue;
    if (!searchable.empty()) searchable += " ";
    searchable += *part;
  }
  payload->searchableContent = searchable;
  QuorvelJSON::Object o = {{"version", 1},         {"scheduleId", s.id},     {"title", s.title},
                           {"startAt", s.startAt}, {"location", s.location}, {"note", s.note}};
  if (s.endAt) o["endAt"] = *s.endAt;
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelScheduleMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  QuorvelSchedule s;
  s.startAt = QuorvelJSON::integerOr(o, "startAt");
  const std::optional<int64_t> end = QuorvelJSON::integer(o, "endAt");
  s.id = QuorvelText::trimWhitespace(QuorvelJSON::string(o, "scheduleId").value_or(""));
  std::optional<std::string> title = QuorvelJSON::string(o, "title");
  // The payload's content stands in only when the JSON has no title text; an empty title in the
  // JSON is kept and fails the check below.
  if (!title && payload) title = payload->content;
  s.title = QuorvelText::trimWhitespace(title.value_or(""));
  s.location = QuorvelText::trimWhitespace(QuorvelJSON::string(o, "location").value_or(""));
  s.note = QuorvelText::trimWhitespace(QuorvelJSON::string(o, "note").value_or(""));
  // Checked after trimming, so an id made only of spaces counts as missing.
  if (s.id.empty() || s.title.empty() || s.startAt <= 0) {
    schedule.reset();
    return;
  }
  if (end && *end > s.startAt) s.endAt = end;
  schedule = s;
}

std::optional<std::string> QuorvelScheduleMessageContent::digest(const QuorvelMessage*) const {
  return schedule ? "[日程] " + schedule->title : std::string("[日程]");
}
