// The answer handlers of the profile and user-setting changes. The server has
// applied the change, so the store takes it too; a change the store refuses
// is reported as -100001. Each is made on the heap for one publish and
// deletes itself in its one call, after reporting.
#ifndef CORE_PROTO_SRC_BUSINESS_SETTING_PUBLISH_CALLBACKS_H_
#define CORE_PROTO_SRC_BUSINESS_SETTING_PUBLISH_CALLBACKS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// "MMI": the entries go to the account's stored user row; with no entries
// the store is left alone.
class ModifyMyInfoPublishCallback : public GeneralOperationPublishCallback {
 public:
  ModifyMyInfoPublishCallback(GeneralOperationCallback* callback,
                              std::vector<std::pair<int32_t, std::string>> entries)
      : GeneralOperationPublishCallback(callback), entries_(std::move(entries)) {}

 private:
  ~ModifyMyInfoPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

  std::vector<std::pair<int32_t, std::string>> entries_;
};

// "UP": the setting is stored with update time 0, so a stored server time
// stays until the next settings pull brings the new one.
class ModifyUserSettingPublishCallback : public GeneralOperationPublishCallback {
 public:
  ModifyUserSettingPublishCallback(GeneralOperationCallback* callback, TUserSettingEntry setting)
      : GeneralOperationPublishCallback(callback), setting_(std::move(setting)) {}

 private:
  ~ModifyUserSettingPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

  TUserSettingEntry setting_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_SETTING_PUBLISH_CALLBACKS_H_
