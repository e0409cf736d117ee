// The IM service's user settings: the per-account entries the server keeps
// by scope, the flags built on them, the user-search privacy policy and the
// account's web site.
#include <string>

#include "LegacyIM/Service/IMGeneralOperationCallback.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "core/proto/src/db/message_db.h"

namespace {

// Flags are stored as text and compared exactly, so a value such as "01" or "true" counts as not
// set.
constexpr char kSettingsSet[] = "1";
constexpr char kSettingsUnset[] = "0";

core::stn::MessageDB& SettingsStore() { return *core::stn::MessageDB::Instance(); }

}  // namespace

// Answers from the local store without asking the server. A missing key is read as the empty key,
// and a scope beyond 32 bits becomes the nearest limit instead of wrapping round to another scope.
std::string QuorvelIMService::getUserSetting(int64_t scope,
                                             const std::optional<std::string>& key) const {
  return SettingsStore().GetUserSetting(QuorvelCoreConversions::clamp32(scope), key.value_or(""));
}

std::map<std::string, std::string> QuorvelIMService::getUserSettings(int64_t scope) const {
  return SettingsStore().GetUserSettings(QuorvelCoreConversions::clamp32(scope));
}

// Keeps only the keys whose value is exactly "1", in the map's ascending order.
std::vector<std::string> QuorvelIMService::getUserSettingKeysSet(int64_t scope) const {
  std::vector<std::string> keys;
  for (const auto& [key, value] : getUserSettings(scope)) {
    if (value == kSettingsSet) keys.push_back(key);
  }
  return keys;
}

void QuorvelIMService::setUserSetting(int64_t scope, const std::string& key,
                                      const std::string& value, SuccessBlock success,
                                      ErrorBlock error) {
  // The adapter is handed to the core as a raw pointer and frees itself after its final call, so
  // it must not be deleted or used here. Nothing is written to the local store either: a getter
  // keeps its old answer until the core stores the accepted change.
  auto* adapter = new IMGeneralOperationCallback(std::move(success), std::move(error));
  QuorvelCore::current().ModifyUserSetting(QuorvelCoreConversions::clamp32(scope), key, value,
                                           adapter);
}

bool QuorvelIMService::isGlobalSilent() const {
  return getUserSetting(kScopeGlobalSilent, "") == kSettingsSet;
}

void QuorvelIMService::setGlobalSilent(bool silent, SuccessBlock success, ErrorBlock error) {
  setUserSetting(kScopeGlobalSilent, "", silent ? kSettingsSet : kSettingsUnset, std::move(success),
                 std::move(error));
}

bool QuorvelIMService::isHiddenNotificationDetail() const {
  return getUserSetting(kScopeHiddenNotificationDetail, "") == kSettingsSet;
}

void QuorvelIMService::setHiddenNotificationDetail(bool hidden, SuccessBlock success,
                                                   ErrorBlock error) {
  setUserSetting(kScopeHiddenNotificationDetail, "", hidden ? kSettingsSet : kSettingsUnset,
                 std::move(success), std::move(error));
}

int64_t QuorvelIMService::userSearchPrivacyPolicy() const {
  const std::string value = getUserSetting(kScopeUserSearchPrivacyPolicy, "");
  // No entry means policy 0, and any text other than "0" and "1" means 2, so an unknown "5" reads
  // as 2.
  if (value.empty() || value == "0") return 0;
  if (value == "1") return 1;
  return 2;
}

void QuorvelIMService::setUserSearchPrivacyPolicy(int64_t policy, SuccessBlock success,
                                                  ErrorBlock error) {
  if (policy < 0 || policy > 2) {
    // This error runs at once on the caller's thread, before an adapter exists, unlike the results
    // that arrive on the main queue.
    if (error) error(kErrorInvalidPrivacyPolicy);
    return;
  }
  setUserSetting(kScopeUserSearchPrivacyPolicy, "", std::to_string(policy), std::move(success),
                 std::move(error));
}

std::string QuorvelIMService::website() const { return SettingsStore().GetWebsiteUrl(); }

bool QuorvelIMService::saveWebsite(const std::string& url) {
  // The store reports 1 for a saved row; any other result is a failure.
  return SettingsStore().SaveWebsite(url) == 1;
}
