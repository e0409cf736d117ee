// What the dev server's App API keeps: the accounts (a mobile number, the
// user id given to it and the three secrets its IM login token carries), the
// stories with the users who have seen them, the signed-in sessions (the
// session cookie's value, its user and its end) and the counters that name
// new users and stories. Plain data: the service
// guards it. Written to and read from JSON for the state file.
#ifndef TOOLS_DEV_API_APP_API_STATE_H_
#define TOOLS_DEV_API_APP_API_STATE_H_

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devserver {

struct DevAccount {
  std::string user_id;
  std::string mobile;
  std::string password;     // the IM long-link password
  std::string session_key;  // at least 16 characters
  std::string db_key;
};

struct DevStory {
  std::string story_id;
  std::string user_id;
  int64_t content_type = 0;
  std::optional<std::string> text;
  std::optional<std::string> media_url;
  std::optional<std::string> thumbnail_url;
  int64_t visibility = 0;
  int64_t created_at = 0;  // ms since 1970
  int64_t expires_at = 0;  // ms since 1970
  std::set<std::string> viewers;
};

struct DevSession {
  std::string id;  // the cookie's value
  std::string user_id;
  int64_t expires_at = 0;  // ms since 1970
};

class AppApiState {
 public:
  const DevAccount* FindByMobile(const std::string& mobile) const;
  const DevAccount* FindById(const std::string& user_id) const;
  // Keeps |account| under a new user id, which it returns.
  std::string AddAccount(DevAccount account);
  const std::vector<DevAccount>& accounts() const { return accounts_; }

  // Keeps |story| under a new story id, which it returns.
  std::string AddStory(DevStory story);
  DevStory* FindStory(const std::string& story_id);
  void RemoveStory(const std::string& story_id);
  // Drops the stories whose expiry is at or before |now_ms|.
  void RemoveExpired(int64_t now_ms);
  const std::vector<DevStory>& stories() const { return stories_; }

  void AddSession(DevSession session);
  // The user of the session |id| names, when it is known and has not ended
  // at |now_ms|; never anyone else's.
  std::optional<std::string> SessionUser(const std::string& id, int64_t now_ms) const;
  // Drops the sessions that ended at or before |now_ms|; true when any did.
  bool RemoveEndedSessions(int64_t now_ms);
  const std::vector<DevSession>& sessions() const { return sessions_; }

  nlohmann::json ToJson() const;
  // None when |json| is not a state this class wrote.
  static std::optional<AppApiState> FromJson(const nlohmann::json& json);

 private:
  std::vector<DevAccount> accounts_;
  std::vector<DevStory> stories_;
  std::vector<DevSession> sessions_;
  int64_t last_user_ = 0;
  int64_t last_story_ = 0;
};

}  // namespace devserver

#endif  // TOOLS_DEV_API_APP_API_STATE_H_
