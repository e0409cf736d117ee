/*
 * Answers for a message's digest by asking its content, and numbers message objects within the
 * process.
 */
#include "Quorvel/Model/QuorvelMessage.h"

#include <atomic>

std::optional<std::string> QuorvelMessage::digest() const {
  if (!content) return std::nullopt;
  return content->digest(this);
}

uint64_t QuorvelMessage::nextLocalSerial() {
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the old value, so serials start at 1. Relaxed order is enough because only
  // uniqueness matters.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
