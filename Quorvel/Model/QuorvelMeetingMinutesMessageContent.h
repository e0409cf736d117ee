// The written summary of a meeting.
#ifndef QUORVEL_MODEL_QUORVELMEETINGMINUTESMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELMEETINGMINUTESMESSAGECONTENT_H_

#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

// The digest prefers the title, then the text, then a fixed label, so a summary with neither still
// has a line to show.
class QuorvelMeetingMinutesMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 25; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  // Also what the payload offers as searchable content.
  std::optional<std::string> text;
  std::optional<std::string> title;
  // Leaves the object only when non-empty; decoding replaces the value held before.
  std::optional<std::string> meetingId;
};

#endif  // QUORVEL_MODEL_QUORVELMEETINGMINUTESMESSAGECONTENT_H_
