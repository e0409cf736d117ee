// One message as the app layer sees it.
#ifndef QUORVEL_MODEL_QUORVELMESSAGE_H_
#define QUORVEL_MODEL_QUORVELMESSAGE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelMessageContent.h"

class QuorvelMessage {
 public:
  // The content's digest for this message; absent without a content.
  std::optional<std::string> digest() const;

  int64_t messageId = 0;   // local row id
  int64_t messageUid = 0;  // server id
  std::shared_ptr<QuorvelConversation> conversation;
  std::optional<std::string> fromUser;
  std::optional<std::vector<std::string>> toUsers;
  std::shared_ptr<QuorvelMessageContent> content;
  int64_t direction = 0;
  int64_t status = 0;
  std::optional<std::string> localExtra;
  int64_t serverTime = 0;  // milliseconds
  int64_t expireDuration = 0;
  // A number no other message object of this process is made with (a copy
  // keeps it): what tells apart two messages that have neither a local id
  // nor a server uid, however alike they are.
  uint64_t localSerial = nextLocalSerial();

 private:
  static uint64_t nextLocalSerial();
};

#endif  // QUORVEL_MODEL_QUORVELMESSAGE_H_
