// The IM test server's side of the profile, user-setting and device-token
// requests: "MMI" changes the sender's profile fields, "UP" one of the
// sender's settings (with the users the change is to reach), "UDT" registers
// a push token. Each accepted request is kept, per sender, for the test to
// read. A request that does not parse is refused with status 245 and not
// kept; a topic may also be set to answer with another status.
//
//   ImTestServer server(key);
//   ImSettingsService settings(server);  // installs the three handlers
//   ... the client changes a setting ...
//   settings.WaitForSettings("alice", 1);
//
// The handlers share the kept data with the service, so either may go first.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_SETTINGS_SERVICE_H_
#define TESTS_SUPPORT_IM_SERVER_IM_SETTINGS_SERVICE_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/im_server/im_test_server.h"

namespace qtest::im {

struct ImSetting {
  int64_t scope = 0;
  std::string key;
  std::string value;
  std::vector<std::string> targets;
};

struct ImDeviceToken {
  int64_t client_platform = 0;
  std::string application_name;
  std::string device_token;
  int64_t push_provider_type = 0;
};

class ImSettingsService {
 public:
  explicit ImSettingsService(ImTestServer& server);

  // The sender's profile: field type -> the last value set.
  std::map<int64_t, std::string> profile(const std::string& user) const;
  // Every "MMI" accepted from the sender, entries in request order.
  std::vector<std::vector<std::pair<int64_t, std::string>>> profile_changes(
      const std::string& user) const;
  // Every "UP" accepted from the sender, in arrival order.
  std::vector<ImSetting> settings(const std::string& user) const;
  // The value the sender last set under (scope, key); empty when none.
  std::string setting(const std::string& user, int64_t scope, const std::string& key) const;
  // Every "UDT" accepted from the sender, in arrival order.
  std::vector<ImDeviceToken> device_tokens(const std::string& user) const;

  // Answers |topic| ("MMI", "UP" or "UDT") with |status| and keeps nothing;
  // 0 goes back to accepting.
  void SetStatus(const std::string& topic, uint8_t status);

  // Wait, with a generous bound, until that many are kept for the sender.
  bool WaitForProfileChanges(const std::string& user, size_t count, int timeout_ms = 20000) const;
  bool WaitForSettings(const std::string& user, size_t count, int timeout_ms = 20000) const;
  bool WaitForDeviceTokens(const std::string& user, size_t count, int timeout_ms = 20000) const;

 private:
  struct Kept {
    std::map<std::string, std::vector<std::vector<std::pair<int64_t, std::string>>>> profile;
    std::map<std::string, std::vector<ImSetting>> settings;
    std::map<std::string, std::vector<ImDeviceToken>> tokens;
    std::map<std::string, uint8_t> statuses;
  };
  struct Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Kept kept;
  };

  static ImAnswer OnModifyMyInfo(Shared& shared, const ImRequest& request);
  static ImAnswer OnModifyUserSetting(Shared& shared, const ImRequest& request);
  static ImAnswer OnUploadDeviceToken(Shared& shared, const ImRequest& request);
  // The status set for |topic|, 0 when none (caller holds the lock).
  static uint8_t StatusOf(const Shared& shared, const std::string& topic);
  bool WaitFor(const std::function<size_t(const Kept&)>& count, size_t wanted,
               int timeout_ms) const;

  std::shared_ptr<Shared> shared_;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_SETTINGS_SERVICE_H_
