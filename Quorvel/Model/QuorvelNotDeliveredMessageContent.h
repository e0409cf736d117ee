// Reports that a message did not reach some or all of its recipients.
#ifndef QUORVEL_MODEL_QUORVELNOTDELIVEREDMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELNOTDELIVEREDMESSAGECONTENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelMessageContent.h"

// The error codes are kept apart by where they arose, and encode writes each of them even when it
// is 0. Only errorMessage is optional on the way out. The digest shows that message when it has
// text, otherwise a fixed line.
class QuorvelNotDeliveredMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 16; }
  // Stored without the count part of the persist flags.
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }

  // The message this report is about, not the report itself; travels under "mid".
  int64_t messageId = 0;
  bool allFailed = false;
  // An empty list is still written, as an empty JSON array.
  std::vector<std::string> recipientUserIds;
  int64_t localIMErrorCode = 0;
  int64_t localBridgeErrorCode = 0;
  int64_t remoteBridgeErrorCode = 0;
  int64_t remoteServerErrorCode = 0;
  std::optional<std::string> errorMessage;
  int64_t failedMessageType = 0;  // held in memory only
};

#endif  // QUORVEL_MODEL_QUORVELNOTDELIVEREDMESSAGECONTENT_H_
