// What the dev server's IM side knows beyond messages: the users' profiles,
// each user's view of the others (friend, alias, black list), the friend
// requests, the groups with their members, the chatrooms, the channels and
// the users' settings.
// Plain data: DevIm guards it. Versions (the update times the client asks
// from) come from one counter that never repeats or goes back, so a pull
// "newer than mine" always finds a change. Written to and read from JSON for
// the state file.
#ifndef TOOLS_DEV_IM_DEV_IM_STATE_H_
#define TOOLS_DEV_IM_DEV_IM_STATE_H_

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

struct DevProfile {
  std::string user_id;
  std::string name;          // the user name a search by name finds
  std::string display_name;  // the nickname people see
  std::string portrait;
  std::string mobile;
  std::string email;
  std::string address;
  std::string company;
  std::string social;
  std::string extra;
  int64_t gender = 0;
  int64_t updated_at = 0;
};

// How one user holds another.
struct DevRelation {
  bool is_friend = false;
  bool blacklisted = false;
  std::string alias;
  std::string extra;
  int64_t updated_at = 0;
};

enum DevRequestStatus : int64_t { kRequestPending = 0, kRequestAccepted = 1, kRequestRefused = 2 };

struct DevFriendRequest {
  std::string from;
  std::string to;
  std::string reason;
  int64_t status = kRequestPending;
  bool from_read = true;
  bool to_read = false;
  int64_t updated_at = 0;
};

// Member types as the protocol numbers them.
enum DevMemberType : int64_t {
  kMemberNormal = 0,
  kMemberManager = 1,
  kMemberOwner = 2,
  kMemberSilent = 3,
  kMemberRemoved = 4,
};

struct DevMember {
  std::string user_id;
  std::string alias;
  int64_t type = kMemberNormal;
  bool muted = false;
  int64_t created_at = 0;
  int64_t updated_at = 0;
};

struct DevGroup {
  std::string id;
  std::string name;
  std::string avatar;
  std::string owner;
  std::string extra;
  int64_t type = 0;
  int64_t mute = 0;       // 1: only the owner and managers may speak
  int64_t join_type = 0;  // 0: every member may add people; else owner and managers only
  int64_t private_chat = 0;
  int64_t searchable = 0;
  int64_t history = 0;
  int64_t max_member_count = 500;
  int64_t updated_at = 0;
  int64_t members_updated_at = 0;
  // Removed members stay with type kMemberRemoved, so a pull tells the
  // clients that still list them.
  std::vector<DevMember> members;

  DevMember* Find(const std::string& user_id);
  const DevMember* Find(const std::string& user_id) const;
  bool IsMember(const std::string& user_id) const;
  // Owner or manager.
  bool Manages(const std::string& user_id) const;
  std::vector<std::string> MemberIds() const;
};

struct DevChatroom {
  std::string id;
  std::string title;
  std::string description;
  std::string avatar;
  std::string extra;
  int64_t state = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::vector<std::string> members;  // who is in it now, in the order they came
  // (uid, serialised Message), oldest first.
  std::vector<std::pair<int64_t, std::string>> messages;
};

struct DevChannel {
  std::string id;
  std::string name;
  std::string avatar;
  std::string owner;
  std::string description;
  std::string extra;
  std::string secret;
  std::string callback_url;
  int64_t state_flags = 0;
  int64_t automatic = 0;
  int64_t updated_at = 0;
  std::vector<std::string> listeners;
};

// One user setting as last set, kept so that a restart serves it again.
struct DevSetting {
  std::string user;
  int64_t scope = 0;
  std::string key;
  std::string value;
  int64_t updated_at = 0;
};

class DevImState {
 public:
  // A version above every one given before and not below |now_ms|.
  int64_t NextVersion(int64_t now_ms);
  // "PREFIX-N" with a number never used before.
  std::string NewId(const std::string& prefix);

  // How |owner| holds |other|; made on first use.
  DevRelation& Relation(const std::string& owner, const std::string& other);
  const DevRelation* FindRelation(const std::string& owner, const std::string& other) const;
  bool IsFriend(const std::string& owner, const std::string& other) const;
  // Whether |owner| black-listed |other|.
  bool Blacklisted(const std::string& owner, const std::string& other) const;
  const std::map<std::string, DevRelation>& RelationsOf(const std::string& owner) const;

  // Keeps |setting| in place of the one of the same user, scope and key.
  void KeepSetting(const DevSetting& setting);

  // The request between the two in either direction; null when none.
  DevFriendRequest* FindRequest(const std::string& from, const std::string& to);

  nlohmann::json ToJson() const;
  // None when |json| is not a state this class wrote.
  static std::optional<DevImState> FromJson(const nlohmann::json& json);

  std::map<std::string, DevProfile> profiles;
  std::vector<DevFriendRequest> requests;
  std::map<std::string, DevGroup> groups;
  std::map<std::string, DevChatroom> chatrooms;
  std::map<std::string, DevChannel> channels;
  std::vector<DevSetting> settings;  // one per user, scope and key
  bool seeded = false;

 private:
  std::map<std::string, std::map<std::string, DevRelation>> relations_;
  int64_t last_version_ = 0;
  int64_t last_id_ = 0;
};

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_IM_STATE_H_
