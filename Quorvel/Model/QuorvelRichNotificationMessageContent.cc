/*
 * Spreads a notice card over a payload: the title goes to pushContent, the description to content,
 * and the rest into one JSON object in binaryContent. Decoding reads the same places back.
 */
#include "Quorvel/Model/QuorvelRichNotificationMessageContent.h"

#include <algorithm>

using Object = QuorvelJSON::Object;

std::shared_ptr<QuorvelMessagePayload> QuorvelRichNotificationMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->pushContent = title;
  payload->content = descriptionText;
  // Starts as an empty object and not as a null value, so a card without extra fields is written
  // as {}.
  Object o = Object::object();
  if (remark) o["remark"] = *remark;
  if (externalName) o["exName"] = *externalName;
  if (externalAvatar) o["exAvatar"] = *externalAvatar;
  if (externalURL) o["exUrl"] = *externalURL;
  if (applicationId) o["appId"] = *applicationId;
  if (!dataItems.empty()) o["datas"] = dataItems;
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelRichNotificationMessageContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  title = payload ? payload->pushContent : std::nullopt;
  descriptionText = payload ? payload->content : std::nullopt;
  const Object o =
      QuorvelJSON::objectFromBytesOrBase64(payload ? payload->binaryContent : std::nullopt);
  remark = QuorvelJSON::string(o, "remark");
  externalName = QuorvelJSON::string(o, "exName");
  externalAvatar = QuorvelJSON::string(o, "exAvatar");
  externalURL = QuorvelJSON::string(o, "exUrl");
  applicationId = QuorvelJSON::string(o, "appId");
  // Cleared first, because the assignment below may be skipped and rows from an earlier decode
  // would then remain.
  dataItems.clear();
  auto it = o.find("datas");
  // One row that is not an object rejects the whole list: [{"k":1}, 5] leaves dataItems empty.
  if (it != o.end() && it->is_array() &&
      std::all_of(it->begin(), it->end(), [](const Object& e) { return e.is_object(); })) {
    dataItems.assign(it->begin(), it->end());
  }
}

std::optional<std::string> QuorvelRichNotificationMessageContent::digest(
    const QuorvelMessage*) const {
  if (title) return title;
  if (descriptionText) return descriptionText;
  return "[通知]";
}
