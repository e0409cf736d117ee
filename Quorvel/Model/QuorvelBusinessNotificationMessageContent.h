// A server-side business event delivered over the message channel; never
// stored. Its payload's binaryContent holds one serialized BusinessNotification
// message, read here field by field.
#ifndef QUORVEL_MODEL_QUORVELBUSINESSNOTIFICATIONMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELBUSINESSNOTIFICATIONMESSAGECONTENT_H_

#include <cstdint>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

class QuorvelBusinessNotificationMessageContent : public QuorvelMessageContent {
 public:
  // Reads until the bytes end or a field is malformed; what was read before
  // a malformed field stays.
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 95; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_TRANSPARENT; }

  std::string eventId;
  std::string eventKey;
  int64_t eventVersion = 1;
  std::string data;
  int64_t reliabilityLevel = 1;
  bool sendMessage = false;
};

#endif  // QUORVEL_MODEL_QUORVELBUSINESSNOTIFICATIONMESSAGECONTENT_H_
