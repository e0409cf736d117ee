// An appointment with a start and an optional end.
#ifndef QUORVEL_MODEL_QUORVELSCHEDULEMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELSCHEDULEMESSAGECONTENT_H_

#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelSchedule.h"

class QuorvelScheduleMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  // Rebuilds the schedule; one without an id, a title or a positive start is
  // absent, and an end not after the start is dropped.
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 505; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<QuorvelSchedule> schedule;
};

#endif  // QUORVEL_MODEL_QUORVELSCHEDULEMESSAGECONTENT_H_
