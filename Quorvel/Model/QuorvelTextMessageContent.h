// A text message with its mentions and the message it quotes.
#ifndef QUORVEL_MODEL_QUORVELTEXTMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELTEXTMESSAGECONTENT_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelQuoteInfo.h"

// Raw values travel unchanged in the payload's mentionedType.
enum class QuorvelMentionType : int64_t {
  none = 0,
  users = 1,  // the users of mentionedUserIds
  all = 2,    // everybody in the conversation; no list travels
};

class QuorvelTextMessageContent : public QuorvelMessageContent {
 public:
  QuorvelTextMessageContent() = default;
  explicit QuorvelTextMessageContent(std::optional<std::string> text) : text(std::move(text)) {}

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 1; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<std::string> text;
  QuorvelMentionType mentionType = QuorvelMentionType::none;
  std::vector<std::string> mentionedUserIds;
  std::shared_ptr<QuorvelQuoteInfo> quoteInfo;
};

#endif  // QUORVEL_MODEL_QUORVELTEXTMESSAGECONTENT_H_
