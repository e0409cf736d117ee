/*
 * Turns a poll and a member's vote on it into payloads and back. Each writes its data as a JSON
 * object in the binary content and repeats one part as the plain content: the question for a poll,
 * the poll id for a vote. Decoding starts from that plain copy and lets the JSON value replace it
 * when there is one. A vote refers to its poll by id and to the options by position, so reordering
 * options would change what votes mean.
 */
#include "Quorvel/Model/QuorvelPollMessageContent.h"

#include <algorithm>

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelText.h"

// Copies the fields without checking them again, so the limits on options hold only for a poll
// that came from QuorvelPoll::init.
std::shared_ptr<QuorvelPollMessageContent> QuorvelPollMessageContent::init(
    const QuorvelPoll& poll) {
  auto content = std::make_shared<QuorvelPollMessageContent>();
  content->pollId = poll.id;
  content->question = poll.question;
  content->options = poll.options;
  content->allowsMultipleSelection = poll.allowsMultipleSelection;
  return content;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelPollMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = question;
  std::string searchable = question;
  // Question and options are joined by spaces so that a search finds either: "Lunch?" with "A" and
  // "B" becomes "Lunch? A B".
  for (const std::string& option : options) searchable += " " + option;
  payload->searchableContent = searchable;
  payload->pushContent = "投票";
  payload->binaryContent =
      QuorvelJSON::dump({{"version", 1},
                         {"pollId", pollId},
                         {"question", question},
                         {"options", options},
                         {"allowsMultipleSelection", allowsMultipleSelection}});
  return payload;
}

void QuorvelPollMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  // Stays in force when the JSON is absent or lacks the question, so the digest still has text to
  // show.
  question = payload ? payload->content.value_or("") : "";
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  pollId = QuorvelJSON::string(o, "pollId").value_or("");
  if (auto q = QuorvelJSON::string(o, "question")) question = *q;
  options = QuorvelJSON::stringArray(o, "options").value_or(std::vector<std::string>{});
  // Accepts a boolean or a number, non-zero meaning true; without either the poll is single
  // choice.
  if (auto b = QuorvelJSON::boolean(o, "allowsMultipleSelection")) {
    allowsMultipleSelection = *b;
  } else {
    allowsMultipleSelection = QuorvelJSON::number(o, "allowsMultipleSelection").value_or(0) != 0;
  }
}

std::optional<std::string> QuorvelPollMessageContent::digest(const QuorvelMessage*) const {
  // Trimming removes the space left after the label when the question is empty.
  return QuorvelText::trimWhitespace("[投票] " + question);
}

std::shared_ptr<QuorvelMessagePayload> QuorvelPollVoteMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = pollId;
  payload->pushContent = "投票";
  payload->binaryContent = QuorvelJSON::dump(
      {{"version", 1}, {"pollId", pollId}, {"selectedOptionIndexes", selectedOptionIndexes}});
  return payload;
}

void QuorvelPollVoteMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  pollId = payload ? payload->content.value_or("") : "";
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  // The id inside the JSON wins over the plain copy.
  if (auto id = QuorvelJSON::string(o, "pollId")) pollId = *id;
  // Cleared first, since a reused object would otherwise keep the previous vote's choices.
  selectedOptionIndexes.clear();
  auto it = o.find("selectedOptionIndexes");
  // The list is taken whole or not at all: [0, 2] gives two choices, while [0, "2"] gives none, so
  // a partly readable vote is not counted as a different one.
  if (it != o.end() && it->is_array() &&
      std::all_of(it->begin(), it->end(), [](const auto& e) { return e.is_number(); })) {
    for (const auto& e : *it) {
      selectedOptionIndexes.push_back(QuorvelJSON::asInteger(e));
    }
  }
}
