/*
 * Answers questions about the IM state, hands out its versions and ids, and turns the whole of it
 * into JSON and back. ToJson and FromJson go through the per-record conversions defined first; the
 * JSON library finds these by argument type, so they have to sit in the same namespace as the
 * records. Both counters are saved with the records, so versions and ids carry on from where they
 * stood once a state is loaded. Lookups give out pointers and references into the containers, not
 * copies.
 */
#include "tools/dev_im/dev_im_state.h"

#include <algorithm>

#include "tests/support/im_server/im_cipher.h"

namespace devserver {

using Json = nlohmann::json;

// Every field of a record goes into the state file under its own name; a
// missing one reads as its default, so older files still load.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DevProfile, user_id, name, display_name, portrait,
                                                mobile, email, address, company, social, extra,
                                                gender, updated_at)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DevRelation, is_friend, blacklisted, alias, extra,
                                                updated_at)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DevFriendRequest, from, to, reason, status,
                                                from_read, to_read, updated_at)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DevMember, user_id, alias, type, muted, created_at,
                                                updated_at)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DevGroup, id, name, avatar, owner, extra, type,
                                                mute, join_type, private_chat, searchable, history,
                                                max_member_count, updated_at, members_updated_at,
                                                members)
// A chatroom's messages are serialised protobuf bytes, which a JSON string
// cannot hold as they are: they go into the file in Base64.
void to_json(Json& json, const DevChatroom& room) {
  Json messages = Json::array();
  for (const auto& [uid, bytes] : room.messages) {
    messages.push_back({{"uid", uid}, {"bytes", qtest::im::Base64Encode(bytes)}});
  }
  json = Json{{"id", room.id},
              {"title", room.title},
              {"description", room.description},
              {"avatar", room.avatar},
              {"extra", room.extra},
              {"state", room.state},
              {"created_at", room.created_at},
              {"updated_at", room.updated_at},
              {"members", room.members},
              {"messages", std::move(messages)}};
}

void from_json(const Json& json, DevChatroom& room) {
  // A default-constructed room supplies the fallbacks, so a default changed in the struct applies
  // here as well.
  const DevChatroom defaults;
  room.id = json.value("id", defaults.id);
  room.title = json.value("title", defaults.title);
  room.description = json.value("description", defaults.description);
  room.avatar = json.value("avatar", defaults.avatar);
  room.extra = json.value("extra", defaults.extra);
  room.state = json.value("state", defaults.state);
  room.created_at = json.value("created_at", defaults.created_at);
  room.updated_at = json.value("updated_at", defaults.updated_at);
  room.members = json.value("members", defaults.members);
  // The loop below appends, so whatever |room| held before has to go first.
  room.messages.clear();
  // Files of older builds wrote the bytes as text, which lost them: such
  // entries are dropped rather than served broken.
  for (const Json& m : json.value("messages", Json::array())) {
    if (!m.is_object() || !m.contains("uid") || !m.contains("bytes")) continue;
    // An entry whose text does not decode is dropped on its own. A "bytes" that is not a string
    // makes get throw instead, and FromJson then gives up the whole state.
    std::optional<std::string> bytes = qtest::im::Base64Decode(m.at("bytes").get<std::string>());
    if (bytes) room.messages.emplace_back(m.at("uid").get<int64_t>(), std::move(*bytes));
  }
}
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DevChannel, id, name, avatar, owner, description,
                                                extra, secret, callback_url, state_flags, automatic,
                                                updated_at, listeners)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DevSetting, user, scope, key, value, updated_at)

DevMember* DevGroup::Find(const std::string& user_id) {
  // Removed members are found too, so a caller who means "in the group now" needs IsMember. The
  // pointer goes into the vector and dies when a member is added.
  for (DevMember& m : members) {
    if (m.user_id == user_id) return &m;
  }
  return nullptr;
}

const DevMember* DevGroup::Find(const std::string& user_id) const {
  // The non-const overload changes nothing, so the cast just lets both share one scan.
  return const_cast<DevGroup*>(this)->Find(user_id);
}

bool DevGroup::IsMember(const std::string& user_id) const {
  const DevMember* m = Find(user_id);
  return m != nullptr && m->type != kMemberRemoved;
}

bool DevGroup::Manages(const std::string& user_id) const {
  const DevMember* m = Find(user_id);
  // Removal overwrites the type, so a former manager now holding kMemberRemoved fails this test
  // without a separate check.
  return m != nullptr && (m->type == kMemberOwner || m->type == kMemberManager);
}

std::vector<std::string> DevGroup::MemberIds() const {
  // Ids come out in the order of |members|, with the removed ones skipped.
  std::vector<std::string> ids;
  for (const DevMember& m : members) {
    if (m.type != kMemberRemoved) ids.push_back(m.user_id);
  }
  return ids;
}

int64_t DevImState::NextVersion(int64_t now_ms) {
  // Follows the clock when it is ahead and counts up by one otherwise. After 1000, a call at 1000
  // gives 1001 and a call at 5000 gives 5000; if the clock then falls back to 3000, the next is
  // 5001.
  last_version_ = std::max(last_version_ + 1, now_ms);
  return last_version_;
}

std::string DevImState::NewId(const std::string& prefix) {
  // One counter serves all prefixes: with last_id_ at 7, "g" gives "g-8" and a following "c" gives
  // "c-9".
  return prefix + "-" + std::to_string(++last_id_);
}

DevRelation& DevImState::Relation(const std::string& owner, const std::string& other) {
  // Both lookups insert what is missing, so asking this way leaves an empty relation in the state.
  // FindRelation is the one for reading.
  return relations_[owner][other];
}

const DevRelation* DevImState::FindRelation(const std::string& owner,
                                            const std::string& other) const {
  // Uses find at both levels, since operator[] would insert and is not available on a const map.
  // An unknown owner and an unknown other both give null, which IsFriend and Blacklisted read as
  // "no".
  auto it = relations_.find(owner);
  if (it == relations_.end()) return nullptr;
  auto found = it->second.find(other);
  return found == it->second.end() ? nullptr : &found->second;
}

bool DevImState::IsFriend(const std::string& owner, const std::string& other) const {
  const DevRelation* r = FindRelation(owner, other);
  return r != nullptr && r->is_friend;
}

bool DevImState::Blacklisted(const std::string& owner, const std::string& other) const {
  const DevRelation* r = FindRelation(owner, other);
  return r != nullptr && r->blacklisted;
}

const std::map<std::string, DevRelation>& DevImState::RelationsOf(const std::string& owner) const {
  // The result is a reference, so an owner without relations needs an empty map that outlives the
  // call.
  static const std::map<std::string, DevRelation> kNone;
  auto it = relations_.find(owner);
  return it == relations_.end() ? kNone : it->second;
}

void DevImState::KeepSetting(const DevSetting& setting) {
  // An earlier value is overwritten in place, update time included, which keeps the list at one
  // entry per user, scope and key.
  for (DevSetting& kept : settings) {
    if (kept.user == setting.user && kept.scope == setting.scope && kept.key == setting.key) {
      kept = setting;
      return;
    }
  }
  settings.push_back(setting);
}

DevFriendRequest* DevImState::FindRequest(const std::string& from, const std::string& to) {
  for (DevFriendRequest& r : requests) {
    // A request from A to B is also found when asked for as B to A, so the caller must look at
    // from and to to learn who asked whom.
    if ((r.from == from && r.to == to) || (r.from == to && r.to == from)) return &r;
  }
  return nullptr;
}

Json DevImState::ToJson() const {
  // The key names have to match those in FromJson. Without lastVersion and lastId a restarted
  // server could hand out ids and versions that are already taken.
  return {{"profiles", profiles}, {"relations", relations_}, {"requests", requests},
          {"groups", groups},     {"chatrooms", chatrooms},  {"channels", channels},
          {"settings", settings}, {"seeded", seeded},        {"lastVersion", last_version_},
          {"lastId", last_id_}};
}

std::optional<DevImState> DevImState::FromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  // Filled as a local, so a failure halfway through never gives the caller a partly loaded state.
  DevImState state;
  try {
    // Keys read with at() are required: a file lacking one is refused as a whole.
    json.at("profiles").get_to(state.profiles);
    json.at("relations").get_to(state.relations_);
    json.at("requests").get_to(state.requests);
    json.at("groups").get_to(state.groups);
    json.at("chatrooms").get_to(state.chatrooms);
    json.at("channels").get_to(state.channels);
    // Unlike the keys around them, settings and seeded may be missing, and then read as empty and
    // false.
    state.settings = json.value("settings", std::vector<DevSetting>());
    state.seeded = json.value("seeded", false);
    state.last_version_ = json.at("lastVersion").get<int64_t>();
    state.last_id_ = json.at("lastId").get<int64_t>();
  } catch (const Json::exception&) {
    // Covers missing keys as well as values of the wrong type, including those met inside the
    // nested records.
    return std::nullopt;
  }
  return state;
}

}  // namespace devserver
