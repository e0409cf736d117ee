/*
 * Supplies what a content class falls back on when it does not override encode, decode or digest;
 * overriding decoders call the base one for extra.
 */
#include "Quorvel/Model/QuorvelMessageContent.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelMessageContent::encode() const {
  return makePayload(0);
}

void QuorvelMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  extra = payload ? payload->extra : std::nullopt;
}

std::optional<std::string> QuorvelMessageContent::digest(const QuorvelMessage*) const {
  return "Unimplemented digest function";
}
