#include "Quorvel/Model/QuorvelMessage.h"

std::optional<std::string> QuorvelMessage::digest() const {
  if (!content) return std::nullopt;
  return content->digest(this);
}
