// Marks a message that was deleted on the server.
#ifndef QUORVEL_MODEL_QUORVELDELETEDMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELDELETEDMESSAGECONTENT_H_

#include "Quorvel/Model/QuorvelNotificationMessageContent.h"

// Has no decode of its own, and its digest is a constant, so the text in a received payload does
// not change what is shown.
class QuorvelDeletedMessageContent : public QuorvelNotificationMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  std::optional<std::string> formatNotification(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 81; }
  // Stored, but without the counting that the composite's flag names.
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }
};

#endif  // QUORVEL_MODEL_QUORVELDELETEDMESSAGECONTENT_H_
