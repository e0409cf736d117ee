// The key of a conversation: its type, target and line.
#ifndef QUORVEL_MODEL_QUORVELCONVERSATION_H_
#define QUORVEL_MODEL_QUORVELCONVERSATION_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Conversation types: 0 one-to-one, 1 group, 2 chatroom, 3 channel.
enum class QuorvelConversationType : int64_t {
  single = 0,
  group = 1,
  chatroom = 2,
  channel = 3,
};

// No type for a number outside 0..3.
std::optional<QuorvelConversationType> conversationTypeFromRawValue(int64_t raw);

class QuorvelConversation {
 public:
  QuorvelConversation() = default;
  // A raw type outside 0..3 is kept as 0.
  static std::shared_ptr<QuorvelConversation> initWithConversationType(
      int64_t conversationType, std::optional<std::string> targetId, int64_t line);

  // Same type, same target (both absent, or equal text) and same line.
  bool isEqual(const QuorvelConversation* other) const;

  int64_t conversationType = 0;
  std::optional<std::string> targetId;
  int64_t line = 0;
};

#endif  // QUORVEL_MODEL_QUORVELCONVERSATION_H_
