// A notice card from an application: title, description, remark, the
// sender's name, picture and link, and rows of data carried as they come.
#ifndef QUORVEL_MODEL_QUORVELRICHNOTIFICATIONMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELRICHNOTIFICATIONMESSAGECONTENT_H_

#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelMessageContent.h"

class QuorvelRichNotificationMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 12; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::optional<std::string> title;
  std::optional<std::string> descriptionText;
  std::optional<std::string> remark;
  std::vector<QuorvelJSON::Object> dataItems;  // each a JSON object
  std::optional<std::string> externalName;
  std::optional<std::string> externalAvatar;
  std::optional<std::string> externalURL;
  std::optional<std::string> applicationId;
};

#endif  // QUORVEL_MODEL_QUORVELRICHNOTIFICATIONMESSAGECONTENT_H_
