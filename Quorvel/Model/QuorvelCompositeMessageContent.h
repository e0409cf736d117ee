// A record of forwarded messages: a title and whole messages, each with its
// conversation, sender, times and encoded content, rebuilt on the way in
// through the content registry (so a composite may hold another).
#ifndef QUORVEL_MODEL_QUORVELCOMPOSITEMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELCOMPOSITEMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelMediaMessageContent.h"
#include "Quorvel/Model/QuorvelMessage.h"

class QuorvelCompositeMessageContent : public QuorvelMediaMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 11; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<std::string> title;
  std::vector<std::shared_ptr<QuorvelMessage>> messages;
  // False only when nothing was embedded but the record lies in the file at
  // remoteUrl.
  bool loaded = false;
};

#endif  // QUORVEL_MODEL_QUORVELCOMPOSITEMESSAGECONTENT_H_
