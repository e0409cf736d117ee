/*
 * Turns changes to the account's profile, its settings and the device's push token into requests
 * and publishes each with a callback object that receives the outcome. The setting and read-time
 * functions all end in ModifyUserSettingEx, the one place here that checks for a login before
 * sending. Nothing in these functions writes to the database; what a callback needs for that is
 * handed to it when the request is published.
 */
#include "core/proto/src/business/setting_operations.h"

#include <memory>
#include <utility>

#include "core/app/app.h"
#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_user.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/setting_publish_callbacks.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

namespace {

// The platform numbers the server knows; any other is sent as 0.
constexpr int32_t kFirstPlatform = 1;
constexpr int32_t kLastPlatform = 5;
// Push types at or above this are unknown to the server and sent as 0.
constexpr int32_t kSettingOperationsPushTypeLimit = 16;

}  // namespace

void ModifyMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries,
                  GeneralOperationCallback* callback) {
  auto request = std::make_unique<ModifyMyInfoRequest>();
  for (const auto& [type, value] : entries) {
    InfoEntry entry;
    entry.field_type = type;
    entry.field_value = value;
    request->entries.push_back(std::move(entry));
  }
  // The callback gets the entries too, because the request is moved away here and a success still
  // has to change the stored row.
  PublishTask(std::move(request), new ModifyMyInfoPublishCallback(callback, entries),
              kTopicModifyMyInfo, false);
}

int ModifyUserSetting(int32_t scope, const std::string& key, const std::string& value,
                      GeneralOperationCallback* callback) {
  return ModifyUserSettingEx(scope, key, value, {}, callback);
}

int ModifyUserSettingEx(int32_t scope, const std::string& key, const std::string& value,
                        const std::vector<std::string>& targets,
                        GeneralOperationCallback* callback) {
  const BusinessState& state = BusinessState::Instance();
  // A refused caller hears of it twice: through onFailure, on its own thread before this function
  // returns, and through the -1.
  if (!state.hasLongLinkPassword() || state.currentUserId().empty()) {
    qwarn("").TSF("PROTO -> user setting of scope %0 refused: nobody is logged in", scope);
    if (callback != nullptr) callback->onFailure(kErrorCodeNotLoggedIn);
    return -1;
  }
  auto request = std::make_unique<ModifyUserSettingRequest>();
  request->scope = scope;
  request->key = key;
  request->value = value;
  request->target_user_ids = targets;
  // The same values once more, for the callback to store when the server accepts them.
  TUserSettingEntry setting;
  setting.scope = scope;
  setting.key = key;
  setting.value = value;
  setting.updateDt = 0;
  PublishTask(std::move(request),
              new ModifyUserSettingPublishCallback(callback, std::move(setting)),
              kTopicModifyUserSetting, false);
  return 0;
}

std::string ConversationReadTimeKey(int32_t type, const std::string& target, int32_t line) {
  return std::to_string(type) + "-" + std::to_string(line) + "-" + target;
}

void SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                            int64_t readTime) {
  SyncConversationReadDtEx(type, target, line, readTime, {});
}

void SyncConversationReadDtEx(int32_t type, const std::string& target, int32_t line,
                              int64_t readTime, const std::vector<std::string>& targets) {
  // The result is dropped and the callback is null, so a refusal leaves only the warning in the
  // log.
  ModifyUserSettingEx(kUserSettingScopeReadTime, ConversationReadTimeKey(type, target, line),
                      std::to_string(readTime), targets, nullptr);
}

void SetDeviceToken(const std::string& appName, const std::string& deviceToken, int32_t pushType) {
  core::app::DeviceInfo device = core::app::GetDeviceInfo();
  auto request = std::make_unique<UploadDeviceTokenRequest>();
  // 5 is sent as 5, while 0 and 6 are both sent as 0.
  request->client_platform =
      device.platform >= kFirstPlatform && device.platform <= kLastPlatform ? device.platform : 0;
  request->application_name = appName;
  request->device_token = deviceToken;
  // 15 is sent as it is and 16 as 0.
  request->push_provider_type = pushType < kSettingOperationsPushTypeLimit ? pushType : 0;
  PublishTask(std::move(request), new GeneralOperationPublishCallback(nullptr),
              kTopicUploadDeviceToken, false);
}

// Reads the copy in BusinessState, not the database. Connect fills that copy before it checks
// whether the route is usable, so the parameters do not depend on that check.
std::string GetImageThumbPara() { return BusinessState::Instance().cachedRoute().thumbPara; }

}  // namespace core::stn
