/*
 * Packs whole messages into one payload as a JSON array under "ms", and rebuilds them from it. On
 * the way out each message's content encodes itself and EmbeddedObject flattens message and
 * payload into one object. On the way in MessageFromObject reverses this and asks QuorvelIMService
 * to build the content. The loaded flag records whether the list came with the payload or is empty
 * while a remote URL is given.
 */
#include "Quorvel/Model/QuorvelCompositeMessageContent.h"

#include <algorithm>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "platform/foundation/whitespace.h"

namespace {

using Object = QuorvelJSON::Object;

// Three bytes become four characters, so "Man" gives "TWFu"; a shorter rest is padded, "Ma" to
// "TWE=" and "M" to "TQ==".
std::string Base64Encode(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Room for each started group of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as a sum because size() - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise widen
    // to all ones and spoil its neighbours.
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                       uint8_t(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
            kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// A 64-bit value sent either as a number or as {"high":..,"low":..}.
int64_t WideInteger(const Object& v) {
  if (v.is_number()) return QuorvelJSON::asInteger(v);
  if (!v.is_object()) return 0;
  // Each half is cut to 32 bits, so a low half sent as -1 can't spill into the high one. A missing
  // half counts as 0, and {"high":1,"low":2} gives 4294967298.
  auto half = [&v](const char* key) -> uint64_t {
    auto it = v.find(key);
    return it == v.end() ? 0 : uint64_t(WideInteger(*it)) & 0xFFFFFFFFu;
  };
  return int64_t(half("high") << 32 | half("low"));
}

int64_t WideAt(const Object& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? 0 : WideInteger(*it);
}

// The conversation is dereferenced without a check, so the caller must have made sure it is set,
// as encode does.
Object EmbeddedObject(const QuorvelMessage& m, const QuorvelMessagePayload& p) {
  Object o = {{"uid", m.messageUid},          {"type", m.conversation->conversationType},
              {"line", m.conversation->line}, {"direction", m.direction},
              {"status", m.status},           {"serverTime", m.serverTime},
              {"ctype", p.contentType},       {"cmt", p.mentionedType}};
  if (m.conversation->targetId) o["target"] = *m.conversation->targetId;
  if (m.fromUser) o["from"] = *m.fromUser;
  if (m.toUsers && !m.toUsers->empty()) o["tos"] = *m.toUsers;
  if (m.localExtra) o["le"] = *m.localExtra;
  if (p.searchableContent) o["csc"] = *p.searchableContent;
  if (p.pushContent) o["cpc"] = *p.pushContent;
  if (p.pushData) o["cpd"] = *p.pushData;
  if (p.content) o["cc"] = *p.content;
  // Raw bytes need not be valid UTF-8, which JSON text must be, so they travel as Base64.
  if (p.binaryContent && !p.binaryContent->empty()) o["cbc"] = Base64Encode(*p.binaryContent);
  if (p.mentionedTargets && !p.mentionedTargets->empty()) o["cmts"] = *p.mentionedTargets;
  if (p.extra) o["ce"] = *p.extra;
  // The cast yields null for a payload that is not a media one, and the two media keys are then
  // left out.
  if (auto media = dynamic_cast<const QuorvelMediaMessagePayload*>(&p)) {
    o["mt"] = media->mediaType;
    if (media->remoteMediaUrl) o["mru"] = *media->remoteMediaUrl;
  }
  return o;
}

std::shared_ptr<QuorvelMessage> MessageFromObject(const Object& o) {
  std::optional<std::string> target = QuorvelJSON::string(o, "target");
  // An entry without a target yields no message, and decode drops it without stopping.
  if (!target) return nullptr;
  auto m = std::make_shared<QuorvelMessage>();
  // A type number this client does not know becomes a one-to-one
  // conversation, as everywhere a conversation is built from a raw number.
  m->conversation = QuorvelConversation::initWithConversationType(
      QuorvelJSON::integerOr(o, "type"), target, QuorvelJSON::integerOr(o, "line"));
  m->direction = QuorvelJSON::integerOr(o, "direction");
  m->status = QuorvelJSON::integerOr(o, "status");
  m->messageUid = WideAt(o, "uid");
  m->serverTime = WideAt(o, "serverTime");
  m->fromUser = QuorvelJSON::string(o, "from");
  m->localExtra = QuorvelJSON::string(o, "le");
  m->toUsers = QuorvelJSON::stringArray(o, "tos");

  // A media payload is used for every content type, so that the media type and URL have a place
  // whatever the entry holds.
  auto p = std::make_shared<QuorvelMediaMessagePayload>();
  p->contentType = QuorvelJSON::integerOr(o, "ctype");
  p->searchableContent = QuorvelJSON::string(o, "csc");
  p->pushContent = QuorvelJSON::string(o, "cpc");
  p->pushData = QuorvelJSON::string(o, "cpd");
  p->content = QuorvelJSON::string(o, "cc");
  if (auto cbc = QuorvelJSON::string(o, "cbc"))
    p->binaryContent = QuorvelJSON::base64DecodeStrict(*cbc);
  p->mentionedType = QuorvelJSON::integerOr(o, "cmt");
  p->mentionedTargets = QuorvelJSON::stringArray(o, "cmts");
  p->extra = QuorvelJSON::string(o, "ce");
  p->mediaType = QuorvelJSON::integerOr(o, "mt");
  p->remoteMediaUrl = QuorvelJSON::string(o, "mru");
  // Comes last because the service needs the payload with its fields filled in.
  m->content = QuorvelIMService::sharedQuorvelIMService().messageContentFromPayload(p);
  return m;
}

}  // namespace

std::shared_ptr<QuorvelMessagePayload> QuorvelCompositeMessageContent::encode() const {
  auto payload = makeMediaPayload(getContentType(), QUORVEL_MEDIA_FILE, std::nullopt);
  payload->content = title;
  Object list = Object::array();
  std::string searchable;
  bool any_text = false;
  for (const auto& m : messages) {
    // An entry without a conversation or content is skipped, so fewer messages may be written than
    // the list holds.
    if (!m || !m->conversation || !m->content) continue;
    std::shared_ptr<QuorvelMessagePayload> p = m->content->encode();
    if (!p) continue;
    list.push_back(EmbeddedObject(*m, *p));
    if (p->searchableContent && !p->searchableContent->empty()) {
      // The blank goes between texts only: "a", an empty text and "b" give "a b".
      if (any_text) searchable += " ";
      searchable += *p->searchableContent;
      any_text = true;
    }
  }
  // The key is written even with no entries, as {"ms":[]}.
  payload->binaryContent = QuorvelJSON::dump({{"ms", list}});
  if (any_text) payload->searchableContent = searchable;
  return payload;
}

void QuorvelCompositeMessageContent::decode(const std::shared_ptr<QuorvelMessagePayload>& payload) {
  decodeMedia(payload);  // extra, and the URL and path of a media payload
  title = payload ? payload->content : std::nullopt;
  const Object o = QuorvelJSON::objectFromText(payload ? payload->binaryContent : std::nullopt);
  messages.clear();
  // Counts the entries sent, not the messages rebuilt, so a list whose entries all lack a target
  // still counts as loaded.
  size_t elements = 0;
  auto it = o.find("ms");
  // An element that is not an object discards the whole list, and elements then stays 0.
  if (it != o.end() && it->is_array() &&
      std::all_of(it->begin(), it->end(), [](const Object& e) { return e.is_object(); })) {
    elements = it->size();
    for (const Object& e : *it) {
      if (auto m = MessageFromObject(e)) messages.push_back(std::move(m));
    }
  }
  // Relies on decodeMedia having set remoteUrl above. No entries with a URL gives false; no
  // entries without a URL, or three entries with one, gives true.
  loaded = !(elements == 0 && remoteUrl && !remoteUrl->empty());
}

// Without a title the blank after the label is trimmed away, leaving the label alone.
std::optional<std::string> QuorvelCompositeMessageContent::digest(const QuorvelMessage*) const {
  // Blanks only: a line break the title ends with stays.
  return platform::foundation::TrimmingWhitespace("[聊天记录] " + title.value_or(""));
}
