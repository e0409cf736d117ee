/*
 * Spreads a card over three parts of the payload: the target id in content, the name to show in
 * searchableContent and the remaining fields as short JSON keys in binaryContent.
 */
#include "Quorvel/Model/QuorvelCardMessageContent.h"

#include "Quorvel/Model/QuorvelJSON.h"

std::shared_ptr<QuorvelMessagePayload> QuorvelCardMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = targetId;
  // Tests presence, not emptiness, so an empty displayName still hides the name.
  payload->searchableContent = displayName ? displayName : name ? name : targetId;
  QuorvelJSON::Object o = {{"t", cardType}};
  // Empty strings are left out like unset ones.
  if (name && !name->empty()) o["n"] = *name;
  if (displayName && !displayName->empty()) o["d"] = *displayName;
  if (avatar && !avatar->empty()) o["p"] = *avatar;
  if (senderUserId && !senderUserId->empty()) o["f"] = *senderUserId;
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelCardMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  targetId = payload ? payload->content : std::nullopt;
  // A first value that "d" replaces below when present. A card sent with only the name "Ann"
  // therefore comes back with "Ann" as its displayName too.
  displayName = payload ? payload->searchableContent : std::nullopt;
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  cardType = QuorvelJSON::integerOrBoolean(o, "t").value_or(0);
  name = QuorvelJSON::string(o, "n");
  if (auto d = QuorvelJSON::string(o, "d")) displayName = d;
  avatar = QuorvelJSON::string(o, "p");
  senderUserId = QuorvelJSON::string(o, "f");
}

std::optional<std::string> QuorvelCardMessageContent::digest(const QuorvelMessage*) const {
  const std::optional<std::string>& shown = displayName ? displayName : name ? name : targetId;
  return "[联系人] " + shown.value_or("联系人");
}
