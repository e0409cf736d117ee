/*
 * Answers three settings topics, records what each accepted request carried per user, and lets a
 * test read the records or wait for them. A handler parses the payload first, then takes the
 * mutex, checks the status set for the topic, and only when that is kStatusOk appends a record and
 * wakes the waiters. Getters copy the records out under the same mutex. The state sits behind a
 * shared pointer that the handlers hold too.
 */
#include "tests/support/im_server/im_settings_service.h"

#include <chrono>
#include <utility>

#include "tests/support/im_server/im_schema.h"

namespace qtest::im {

namespace {

ImAnswer SettingsRefused() { return ImAnswer{kStatusRejected, ""}; }

// Returns a copy, so the result stays usable after the caller releases the mutex, which it must
// hold during the call. Using find keeps a question about an unknown user from adding an entry.
template <typename T>
std::vector<T> Lookup(const std::map<std::string, std::vector<T>>& kept, const std::string& user) {
  auto it = kept.find(user);
  return it == kept.end() ? std::vector<T>() : it->second;
}

}  // namespace

ImSettingsService::ImSettingsService(ImTestServer& server) : shared_(std::make_shared<Shared>()) {
  // The handlers capture this pointer and not the service, so the state lives on for them after
  // the service is destroyed.
  std::shared_ptr<Shared> shared = shared_;
  server.Handle("MMI", [shared](const ImRequest& r) { return OnModifyMyInfo(*shared, r); });
  server.Handle("UP", [shared](const ImRequest& r) { return OnModifyUserSetting(*shared, r); });
  server.Handle("UDT", [shared](const ImRequest& r) { return OnUploadDeviceToken(*shared, r); });
}

// The caller holds shared.mutex. A topic without an entry is accepted, which is why SetStatus
// erases on kStatusOk.
uint8_t ImSettingsService::StatusOf(const Shared& shared, const std::string& topic) {
  auto it = shared.kept.statuses.find(topic);
  if (it == shared.kept.statuses.end()) return kStatusOk;
  return it->second;
}

ImAnswer ImSettingsService::OnModifyMyInfo(Shared& shared, const ImRequest& request) {
  std::unique_ptr<PbMessage> parsed = PbMessage::Parse("ModifyMyInfoRequest", request.payload);
  // An unreadable payload is refused before the status set for the topic is looked at.
  if (!parsed) return SettingsRefused();
  std::vector<std::pair<int64_t, std::string>> entries;
  for (int i = 0; i < parsed->Count("entries"); ++i) {
    std::unique_ptr<PbMessage> entry = parsed->MessageAt("entries", i);
    entries.emplace_back(entry->Int("field_type"), entry->Str("field_value"));
  }
  std::lock_guard<std::mutex> lock(shared.mutex);
  // A request answered with a set status leaves no record and wakes nobody, so the getters and
  // waits do not count it.
  if (uint8_t status = StatusOf(shared, request.topic); status != kStatusOk) {
    return ImAnswer{status, ""};
  }
  // One request becomes one element, however many entries it has, so waits count requests and not
  // fields.
  shared.kept.profile[request.user].push_back(std::move(entries));
  shared.changed.notify_all();
  return ImAnswer{};
}

ImAnswer ImSettingsService::OnModifyUserSetting(Shared& shared, const ImRequest& request) {
  std::unique_ptr<PbMessage> parsed = PbMessage::Parse("ModifyUserSettingRequest", request.payload);
  if (!parsed) return SettingsRefused();
  ImSetting setting;
  setting.scope = parsed->Int("scope");
  setting.key = parsed->Str("key");
  setting.value = parsed->Str("value");
  for (int i = 0; i < parsed->Count("target_user_ids"); ++i) {
    setting.targets.push_back(parsed->StrAt("target_user_ids", i));
  }
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (uint8_t status = StatusOf(shared, request.topic); status != kStatusOk) {
    return ImAnswer{status, ""};
  }
  // Repeated keys are all kept, in order of arrival; setting() picks the last one.
  shared.kept.settings[request.user].push_back(std::move(setting));
  shared.changed.notify_all();
  return ImAnswer{};
}

ImAnswer ImSettingsService::OnUploadDeviceToken(Shared& shared, const ImRequest& request) {
  std::unique_ptr<PbMessage> parsed = PbMessage::Parse("UploadDeviceTokenRequest", request.payload);
  if (!parsed) return SettingsRefused();
  ImDeviceToken token;
  token.client_platform = parsed->Int("client_platform");
  token.application_name = parsed->Str("application_name");
  token.device_token = parsed->Str("device_token");
  token.push_provider_type = parsed->Int("push_provider_type");
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (uint8_t status = StatusOf(shared, request.topic); status != kStatusOk) {
    return ImAnswer{status, ""};
  }
  shared.kept.tokens[request.user].push_back(std::move(token));
  shared.changed.notify_all();
  return ImAnswer{};
}

// Replays the changes in order, so a later value wins: {1:a, 2:b} followed by {1:c} gives {1:c,
// 2:b}. profile_changes takes the mutex itself, so it must not be held here.
std::map<int64_t, std::string> ImSettingsService::profile(const std::string& user) const {
  std::map<int64_t, std::string> fields;
  for (const auto& change : profile_changes(user)) {
    for (const auto& [type, value] : change) fields[type] = value;
  }
  return fields;
}

std::vector<std::vector<std::pair<int64_t, std::string>>> ImSettingsService::profile_changes(
    const std::string& user) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return Lookup(shared_->kept.profile, user);
}

std::vector<ImSetting> ImSettingsService::settings(const std::string& user) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return Lookup(shared_->kept.settings, user);
}

// The last match wins. An empty result means either that the key was never set or that it was set
// to an empty value.
std::string ImSettingsService::setting(const std::string& user, int64_t scope,
                                       const std::string& key) const {
  std::string value;
  for (const ImSetting& s : settings(user)) {
    if (s.scope == scope && s.key == key) value = s.value;
  }
  return value;
}

std::vector<ImDeviceToken> ImSettingsService::device_tokens(const std::string& user) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return Lookup(shared_->kept.tokens, user);
}

void ImSettingsService::SetStatus(const std::string& topic, uint8_t status) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (status == kStatusOk) {
    shared_->kept.statuses.erase(topic);
  } else {
    shared_->kept.statuses[topic] = status;
  }
}

// count runs with the mutex held, so it must read the Kept it is given; calling a public getter
// from it would lock the same mutex twice.
bool ImSettingsService::WaitFor(const std::function<size_t(const Kept&)>& count, size_t wanted,
                                int timeout_ms) const {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  // The condition is tested before the first wait, so a count already reached returns at once. It
  // is tested again on each wake-up, because changes for other users and topics notify too. On
  // timeout the result is its last value.
  return shared_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [&] { return count(shared_->kept) >= wanted; });
}

// The count is the total since the start, not the new ones: with two changes kept, waiting for 3
// waits for one more.
bool ImSettingsService::WaitForProfileChanges(const std::string& user, size_t count,
                                              int timeout_ms) const {
  return WaitFor([&](const Kept& k) { return Lookup(k.profile, user).size(); }, count, timeout_ms);
}

bool ImSettingsService::WaitForSettings(const std::string& user, size_t count,
                                        int timeout_ms) const {
  return WaitFor([&](const Kept& k) { return Lookup(k.settings, user).size(); }, count, timeout_ms);
}

bool ImSettingsService::WaitForDeviceTokens(const std::string& user, size_t count,
                                            int timeout_ms) const {
  return WaitFor([&](const Kept& k) { return Lookup(k.tokens, user).size(); }, count, timeout_ms);
}

}  // namespace qtest::im
