/*
 * Holds accounts, stories and sessions in plain vectors searched from front to back, and turns
 * them into JSON and back. Accounts and stories get their ids here from counters, whereas a
 * session arrives with its id already made. The caller passes the time in as now_ms, and an entry
 * is over from the very millisecond of its expires_at. ToJson and FromJson must agree on the key
 * names, so change them together.
 */
#include "tools/dev_api/app_api_state.h"

#include <algorithm>

namespace devserver {
namespace {

using Json = nlohmann::json;

// Leaves the key out when there is no value, so that GetOptional reads it back as none and not as
// an empty string.
void PutOptional(Json& json, const char* key, const std::optional<std::string>& value) {
  if (value) json[key] = *value;
}

std::optional<std::string> GetOptional(const Json& json, const char* key) {
  // The contains check must come first, because operator[] on a const Json needs the key to exist.
  if (!json.contains(key) || json[key].is_null()) return std::nullopt;
  return json.at(key).get<std::string>();
}

}  // namespace

// The pointer leads into accounts_, so a later AddAccount can leave it dangling.
const DevAccount* AppApiState::FindByMobile(const std::string& mobile) const {
  auto it = std::find_if(accounts_.begin(), accounts_.end(),
                         [&](const DevAccount& a) { return a.mobile == mobile; });
  return it == accounts_.end() ? nullptr : &*it;
}

const DevAccount* AppApiState::FindById(const std::string& user_id) const {
  auto it = std::find_if(accounts_.begin(), accounts_.end(),
                         [&](const DevAccount& a) { return a.user_id == user_id; });
  return it == accounts_.end() ? nullptr : &*it;
}

std::string AppApiState::AddAccount(DevAccount account) {
  // The counter goes up before it is used: with last_user_ at 0 the first id is u10001.
  account.user_id = "u" + std::to_string(10000 + ++last_user_);
  accounts_.push_back(account);
  return account.user_id;
}

std::string AppApiState::AddStory(DevStory story) {
  story.story_id = "s" + std::to_string(++last_story_);
  stories_.push_back(story);
  return story.story_id;
}

// Does not look at expires_at, so an ended story is still found until RemoveExpired drops it. The
// pointer allows changes in place and holds only until stories are added or removed.
DevStory* AppApiState::FindStory(const std::string& story_id) {
  auto it = std::find_if(stories_.begin(), stories_.end(),
                         [&](const DevStory& s) { return s.story_id == story_id; });
  return it == stories_.end() ? nullptr : &*it;
}

void AppApiState::RemoveStory(const std::string& story_id) {
  std::erase_if(stories_, [&](const DevStory& s) { return s.story_id == story_id; });
}

void AppApiState::RemoveExpired(int64_t now_ms) {
  std::erase_if(stories_, [&](const DevStory& s) { return s.expires_at <= now_ms; });
}

Json AppApiState::ToJson() const {
  Json accounts = Json::array();
  for (const DevAccount& a : accounts_) {
    accounts.push_back({{"userId", a.user_id},
                        {"mobile", a.mobile},
                        {"password", a.password},
                        {"sessionKey", a.session_key},
                        {"dbKey", a.db_key}});
  }
  Json stories = Json::array();
  for (const DevStory& s : stories_) {
    Json story = {{"storyId", s.story_id},         {"userId", s.user_id},
                  {"contentType", s.content_type}, {"visibility", s.visibility},
                  {"createdAt", s.created_at},     {"expiresAt", s.expires_at},
                  {"viewers", s.viewers}};
    PutOptional(story, "text", s.text);
    PutOptional(story, "mediaUrl", s.media_url);
    PutOptional(story, "thumbnailUrl", s.thumbnail_url);
    stories.push_back(story);
  }
  Json sessions = Json::array();
  for (const DevSession& session : sessions_) {
    sessions.push_back(
        {{"id", session.id}, {"userId", session.user_id}, {"expiresAt", session.expires_at}});
  }
  return {{"accounts", accounts},
          {"stories", stories},
          {"sessions", sessions},
          {"lastUser", last_user_},
          {"lastStory", last_story_}};
}

void AppApiState::AddSession(DevSession session) { sessions_.push_back(std::move(session)); }

std::optional<std::string> AppApiState::SessionUser(const std::string& id, int64_t now_ms) const {
  if (id.empty()) return std::nullopt;
  for (const DevSession& session : sessions_) {
    // An ended session may still be in the list, so the time is checked here too: with expires_at
    // 5000 it works at 4999 but not at 5000, the same edge as in RemoveEndedSessions.
    if (session.id == id && session.expires_at > now_ms) return session.user_id;
  }
  return std::nullopt;
}

bool AppApiState::RemoveEndedSessions(int64_t now_ms) {
  return std::erase_if(sessions_, [&](const DevSession& s) { return s.expires_at <= now_ms; }) != 0;
}

// Fills a fresh state and returns it only once everything has been read, so one bad entry gives
// none instead of half a state. A missing key or a wrong type throws and ends in the catch below.
std::optional<AppApiState> AppApiState::FromJson(const Json& json) {
  try {
    AppApiState state;
    for (const Json& a : json.at("accounts")) {
      // The values fill DevAccount by position, so their order must match its fields.
      DevAccount account{a.at("userId").get<std::string>(), a.at("mobile").get<std::string>(),
                         a.at("password").get<std::string>(), a.at("sessionKey").get<std::string>(),
                         a.at("dbKey").get<std::string>()};
      if (account.user_id.empty() || account.password.empty() || account.session_key.size() < 16 ||
          account.db_key.empty()) {
        return std::nullopt;
      }
      state.accounts_.push_back(account);
    }
    for (const Json& s : json.at("stories")) {
      DevStory story;
      story.story_id = s.at("storyId").get<std::string>();
      story.user_id = s.at("userId").get<std::string>();
      story.content_type = s.at("contentType").get<int64_t>();
      story.visibility = s.at("visibility").get<int64_t>();
      story.created_at = s.at("createdAt").get<int64_t>();
      story.expires_at = s.at("expiresAt").get<int64_t>();
      story.viewers = s.at("viewers").get<std::set<std::string>>();
      story.text = GetOptional(s, "text");
      story.media_url = GetOptional(s, "mediaUrl");
      story.thumbnail_url = GetOptional(s, "thumbnailUrl");
      state.stories_.push_back(story);
    }
    // A file from before the sessions were kept has none: its users log in
    // again.
    if (json.contains("sessions")) {
      for (const Json& s : json.at("sessions")) {
        DevSession session{s.at("id").get<std::string>(), s.at("userId").get<std::string>(),
                           s.at("expiresAt").get<int64_t>()};
        // Needs the accounts loaded first: a session whose user is not among them rejects the
        // whole state.
        if (session.id.size() < 32 || state.FindById(session.user_id) == nullptr) {
          return std::nullopt;
        }
        state.sessions_.push_back(session);
      }
    }
    // Numbering goes on from the saved counters: with lastUser 3 the next account is u10004.
    state.last_user_ = json.at("lastUser").get<int64_t>();
    state.last_story_ = json.at("lastStory").get<int64_t>();
    return state;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace devserver
