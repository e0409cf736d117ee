// Stands in for a message its sender recalled.
#ifndef QUORVEL_MODEL_QUORVELRECALLMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELRECALLMESSAGECONTENT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelNotificationMessageContent.h"

// A notification content that records which message was recalled and by whom. Its notification
// text is the same as its digest.
class QuorvelRecallMessageContent : public QuorvelNotificationMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  std::optional<std::string> formatNotification(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 80; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }

  // Zero also stands for a uid that could not be read from the payload's text.
  int64_t messageUid = 0;  // of the recalled message
  // Absent when the payload has no content; the digest does not depend on it.
  std::optional<std::string> operatorUserId;
};

#endif  // QUORVEL_MODEL_QUORVELRECALLMESSAGECONTENT_H_
