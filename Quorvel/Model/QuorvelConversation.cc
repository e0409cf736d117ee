/*
 * Builds and compares conversation keys, forcing a raw type outside 0..3 to 0 so that a key built
 * here has a known type.
 */
#include "Quorvel/Model/QuorvelConversation.h"

std::optional<QuorvelConversationType> conversationTypeFromRawValue(int64_t raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<QuorvelConversationType>(raw);
}

std::shared_ptr<QuorvelConversation> QuorvelConversation::initWithConversationType(
    int64_t conversationType, std::optional<std::string> targetId, int64_t line) {
  auto c = std::make_shared<QuorvelConversation>();
  // For example 7 becomes 0, one-to-one; target and line are kept as given.
  c->conversationType = conversationTypeFromRawValue(conversationType) ? conversationType : 0;
  c->targetId = std::move(targetId);
  c->line = line;
  return c;
}

bool QuorvelConversation::isEqual(const QuorvelConversation* other) const {
  return other && other->conversationType == conversationType && other->targetId == targetId &&
         other->line == line;
}
