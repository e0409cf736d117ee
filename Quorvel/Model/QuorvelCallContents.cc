/*
 * Encodes and decodes three call messages that share one layout: the call id goes into the
 * payload's content and the other fields into a JSON object in binaryContent. Each decode assigns
 * all its fields, so a null payload resets them to their fallbacks. The invitation also builds a
 * push text and a second, smaller JSON object for the push. The three differ in how they read
 * audioOnly, so the rules of one can't be carried over to another.
 */
#include "Quorvel/Model/QuorvelCallContents.h"

#include <algorithm>

namespace {

using Object = QuorvelJSON::Object;

// The call flags read a boolean as itself and a number as "not zero"; for
// audioOnly and videoMuted anything else reads as true. A missing or
// unreadable autoAnswer reads as false, so a malformed invitation never
// answers a call by itself.
bool Flag(const Object& o, const char* key, bool otherwise) {
  if (std::optional<bool> b = QuorvelJSON::boolean(o, key)) return *b;
  // Reached only when no boolean could be read: 2 gives true and 0 gives false, whatever the
  // fallback is.
  if (std::optional<int64_t> n = QuorvelJSON::integer(o, key)) return *n != 0;
  return otherwise;
}

// A missing or unreadable list becomes an empty one, so callers can't tell it from a list sent
// empty.
std::vector<std::string> Ids(const Object& o, const char* key) {
  return QuorvelJSON::stringArray(o, key).value_or(std::vector<std::string>{});
}

}  // namespace

// Call start ------------------------------------------------------------------

std::shared_ptr<QuorvelMessagePayload> QuorvelCallStartMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = callId;
  // Written as 1 or 0, not as a JSON boolean; the reading side takes either form.
  Object o = {{"a", audioOnly ? 1 : 0}};
  // Zero values are left out, and decode turns a missing key back into 0, so nothing is lost.
  if (connectTime) o["c"] = connectTime;
  if (endTime) o["e"] = endTime;
  if (status) o["s"] = status;
  if (targetId) o["t"] = *targetId;
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelCallStartMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  callId = payload ? payload->content : std::nullopt;
  const Object o = QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  connectTime = QuorvelJSON::integerOrBoolean(o, "c").value_or(0);
  endTime = QuorvelJSON::integerOrBoolean(o, "e").value_or(0);
  status = QuorvelJSON::integerOrBoolean(o, "s").value_or(0);
  // A missing key means a video call here, while in the invitation it means an audio call.
  audioOnly = QuorvelJSON::integerOrBoolean(o, "a").value_or(0) != 0;
  targetId = QuorvelJSON::string(o, "t");
}

std::optional<std::string> QuorvelCallStartMessageContent::digest(const QuorvelMessage*) const {
  return audioOnly ? "[语音通话]" : "[视频通话]";
}

// Add participant -------------------------------------------------------------

QuorvelCallAddParticipantMessageContent::ParticipantStatus::ParticipantStatus(
    const Object& dictionary)
    : userId(QuorvelJSON::string(dictionary, "userId")),
      acceptTime(QuorvelJSON::integerOrBoolean(dictionary, "acceptTime").value_or(0)),
      joinTime(QuorvelJSON::integerOrBoolean(dictionary, "joinTime").value_or(0)),
      videoMuted(Flag(dictionary, "videoMuted", true)) {}

// Writes videoMuted in both states, so the constructor's fallback of true applies only to
// dictionaries that lack a readable value.
Object QuorvelCallAddParticipantMessageContent::ParticipantStatus::toDictionary() const {
  Object o = {{"acceptTime", acceptTime}, {"joinTime", joinTime}, {"videoMuted", videoMuted}};
  if (userId) o["userId"] = *userId;
  return o;
}

std::shared_ptr<QuorvelMessagePayload> QuorvelCallAddParticipantMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = callId;
  payload->pushContent = "音视频通话邀请";

  Object existing = Object::array();
  // Collected beside the full records because the push data carries ids alone.
  std::vector<std::string> existing_ids;
  for (const ParticipantStatus& p : existingParticipants) {
    existing.push_back(p.toDictionary());
    // A participant without an id still appears in the body but not in the push data.
    if (p.userId) existing_ids.push_back(*p.userId);
  }
  // The id list and the records are written even when empty, unlike in the push data below.
  Object body = {{"participants", participants},
                 {"audioOnly", audioOnly ? 1 : 0},
                 {"existParticipants", existing},
                 {"autoAnswer", autoAnswer}};
  if (initiator) body["initiator"] = *initiator;
  if (pin) body["pin"] = *pin;
  if (clientId) body["clientId"] = *clientId;
  payload->binaryContent = QuorvelJSON::dump(body);

  // Here audioOnly is a real JSON boolean, while the body holds it as 1 or 0.
  Object push = {{"audioOnly", audioOnly}};
  if (callId) push["callId"] = *callId;
  if (!participants.empty()) push["participants"] = participants;
  if (!existing_ids.empty()) push["existParticipants"] = existing_ids;
  payload->pushData = QuorvelJSON::dump(push);
  return payload;
}

void QuorvelCallAddParticipantMessageContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  // Goes through the notification base, this class's direct parent, before its own fields are
  // read.
  QuorvelNotificationMessageContent::decode(payload);
  callId = payload ? payload->content : std::nullopt;
  const Object o = QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  initiator = QuorvelJSON::string(o, "initiator");
  pin = QuorvelJSON::string(o, "pin");
  clientId = QuorvelJSON::string(o, "clientId");
  participants = Ids(o, "participants");
  // The fallbacks differ on purpose of effect: with neither key present the result is an audio
  // call that is not answered automatically.
  audioOnly = Flag(o, "audioOnly", true);
  autoAnswer = Flag(o, "autoAnswer", false);
  existingParticipants.clear();
  auto it = o.find("existParticipants");
  // The records are taken all or none: a single element that is not an object leaves the list
  // empty.
  if (it != o.end() && it->is_array() &&
      std::all_of(it->begin(), it->end(), [](const Object& e) { return e.is_object(); })) {
    for (const Object& e : *it) existingParticipants.emplace_back(e);
  }
}

std::optional<std::string> QuorvelCallAddParticipantMessageContent::digest(
    const QuorvelMessage*) const {
  return audioOnly ? "[语音通话邀请]" : "[视频通话邀请]";
}

// Multi-call ongoing ----------------------------------------------------------

std::shared_ptr<QuorvelMessagePayload> QuorvelMultiCallOngoingMessageContent::encode() const {
  auto payload = makePayload(getContentType());
  payload->content = callId;
  Object o = {{"audioOnly", audioOnly ? 1 : 0}, {"targets", participantUserIds}};
  if (initiatorUserId) o["initiator"] = *initiatorUserId;
  payload->binaryContent = QuorvelJSON::dump(o);
  return payload;
}

void QuorvelMultiCallOngoingMessageContent::decode(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  callId = payload ? payload->content : std::nullopt;
  // This message reads its body with a helper that also accepts Base64, where the other two use
  // objectFromText.
  const QuorvelJSON::Object o =
      QuorvelJSON::objectFromBytesOrBase64(payload ? payload->binaryContent : std::nullopt);
  initiatorUserId = QuorvelJSON::string(o, "initiator");
  // Stricter than the call record: a value of 2 is audio there but video here. A missing key gives
  // an empty optional, which never equals 1, so it is video too.
  audioOnly = QuorvelJSON::integerOrBoolean(o, "audioOnly") == 1;
  participantUserIds = Ids(o, "targets");
}

std::optional<std::string> QuorvelMultiCallOngoingMessageContent::digest(
    const QuorvelMessage*) const {
  return audioOnly ? "[多人语音通话]" : "[多人视频通话]";
}
