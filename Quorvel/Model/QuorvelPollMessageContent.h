// A poll that members answer, and one member's answer to it.
#ifndef QUORVEL_MODEL_QUORVELPOLLMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELPOLLMESSAGECONTENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelMessageContent.h"
#include "Quorvel/Model/QuorvelPoll.h"

class QuorvelPollMessageContent : public QuorvelMessageContent {
 public:
  static std::shared_ptr<QuorvelPollMessageContent> init(const QuorvelPoll& poll);

  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage* message) const override;
  static int64_t getContentType() { return 503; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE_AND_COUNT; }

  std::string pollId;
  std::string question;
  std::vector<std::string> options;  // addressed by position from 0
  bool allowsMultipleSelection = false;
};

// A vote is a message of its own; the app layer tallies a poll from them.
class QuorvelPollVoteMessageContent : public QuorvelMessageContent {
 public:
  std::shared_ptr<QuorvelMessagePayload> encode() const override;
  void decode(const std::shared_ptr<QuorvelMessagePayload>& payload) override;
  std::optional<std::string> digest(const QuorvelMessage*) const override { return "[投票操作]"; }
  static int64_t getContentType() { return 504; }
  static int64_t getContentFlags() { return QUORVEL_PERSIST_STORE; }

  std::string pollId;
  std::vector<int64_t> selectedOptionIndexes;
};

#endif  // QUORVEL_MODEL_QUORVELPOLLMESSAGECONTENT_H_
