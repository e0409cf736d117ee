/*
 * Turns a quoted message's uid and three optional texts into a JSON object nested under "quote",
 * and back.
 */
#include "Quorvel/Model/QuorvelQuoteInfo.h"

#include "Quorvel/Model/QuorvelJSON.h"

QuorvelQuoteInfo::QuorvelQuoteInfo(int64_t uid, std::optional<std::string> user,
                                   std::optional<std::string> name,
                                   std::optional<std::string> digest)
    : messageUid(uid),
      userId(std::move(user)),
      userDisplayName(std::move(name)),
      messageDigest(std::move(digest)) {}

std::shared_ptr<QuorvelQuoteInfo> QuorvelQuoteInfo::initWithMessageUid(
    int64_t uid, std::optional<std::string> user, std::optional<std::string> name,
    std::optional<std::string> digest) {
  return std::make_shared<QuorvelQuoteInfo>(uid, std::move(user), std::move(name),
                                            std::move(digest));
}

std::optional<std::string> QuorvelQuoteInfo::encode() const {
  QuorvelJSON::Object quote = {{"u", messageUid}};
  // Presence is tested, not content: an empty text is still written, while an absent one leaves
  // its key out instead of writing null.
  if (userId) quote["i"] = *userId;
  if (userDisplayName) quote["n"] = *userDisplayName;
  if (messageDigest) quote["d"] = *messageDigest;
  return QuorvelJSON::dump(QuorvelJSON::Object{{"quote", quote}});
}

std::shared_ptr<QuorvelQuoteInfo> QuorvelQuoteInfo::decodeFrom(
    const std::optional<std::string>& bytes) {
  // Absent bytes and a missing quote object both give a null pointer, so callers have to check the
  // result.
  if (!bytes) return nullptr;
  QuorvelJSON::Object top = QuorvelJSON::objectFromText(bytes);
  const QuorvelJSON::Object* quote = QuorvelJSON::object(top, "quote");
  if (!quote) return nullptr;
  // integerOr gives a number even without "u", so a quote object lacking a uid is still decoded
  // and not rejected.
  return initWithMessageUid(QuorvelJSON::integerOr(*quote, "u"), QuorvelJSON::string(*quote, "i"),
                            QuorvelJSON::string(*quote, "n"), QuorvelJSON::string(*quote, "d"));
}
