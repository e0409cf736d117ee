// One line of system text.
#ifndef QUORVEL_MODEL_QUORVELTIPNOTIFICATIONCONTENT_H_
#define QUORVEL_MODEL_QUORVELTIPNOTIFICATIONCONTENT_H_

#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelNotificationMessageContent.h"

// The digest and the notification text are both the tip itself, so an absent tip gives absent text
// in both places, with no placeholder.
class QuorvelTipNotificationContent : public QuorvelNotificationMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override { return tip; }
  std::optional<std::string> formatNotification(const QuorvelMessage*) const override {
    return tip;
  }
  static int64_t getContentType() { return 90; }
  // Plain STORE, where the text content uses STORE_AND_COUNT.
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }

  std::optional<std::string> tip;
};

#endif  // QUORVEL_MODEL_QUORVELTIPNOTIFICATIONCONTENT_H_
