// The base of the notice contents, which the app layer shows as system lines.
#ifndef QUORVEL_MODEL_QUORVELNOTIFICATIONMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELNOTIFICATIONMESSAGECONTENT_H_

#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

class QuorvelNotificationMessageContent : public QuorvelMessageContent {
 public:
  // The notice's line of text; absent here, the notices that have one give
  // their digest.
  virtual std::optional<std::string> formatNotification(const QuorvelMessage* message) const;
};

#endif  // QUORVEL_MODEL_QUORVELNOTIFICATIONMESSAGECONTENT_H_
