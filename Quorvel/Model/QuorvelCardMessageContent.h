// A contact card recommending a user.
#ifndef QUORVEL_MODEL_QUORVELCARDMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELCARDMESSAGECONTENT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

// Points at a user through targetId and carries the names and picture along with it. The digest
// shows displayName, then name, then targetId, whichever is set first.
class QuorvelCardMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 10; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  int64_t cardType = 0;  // 0 a user
  std::optional<std::string> targetId;
  std::optional<std::string> name;
  // After decode this may hold the name or the target id, whichever encode chose as the searchable
  // text.
  std::optional<std::string> displayName;
  std::optional<std::string> avatar;
  std::optional<std::string> senderUserId;
};

#endif  // QUORVEL_MODEL_QUORVELCARDMESSAGECONTENT_H_
