// The account's own profile, its user settings on the server (among them up
// to when a conversation was read, which the other devices and the senders'
// read receipts rely on), the device's push tokens, and the image thumbnail
// parameters of the cached route. The remote operations return at once; a
// result arrives later on the "core::stn" thread, after the store write the
// server's acceptance calls for. The server-time offset is the callback
// hub's (GetServerDeltaTime in stn_callback.h).
#ifndef CORE_PROTO_SRC_BUSINESS_SETTING_OPERATIONS_H_
#define CORE_PROTO_SRC_BUSINESS_SETTING_OPERATIONS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/proto/src/business/result_callbacks.h"

namespace core::stn {

// The user-setting scope that holds up to when a conversation was read.
constexpr int32_t kUserSettingScopeReadTime = 7;

// Each entry is (profile field type, new value); the field types are those of
// MessageDB::UpdateMyInfo. A success also changes the account's stored row.
void ModifyMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries,
                  GeneralOperationCallback* callback);

// 0 when sent; -1 when refused because nobody is logged in, reported at once
// as 6 (nothing is sent then). |targets| are the users the server is to tell.
// A success also stores the setting (and changes the conversation a
// conversation scope names).
int ModifyUserSetting(int32_t scope, const std::string& key, const std::string& value,
                      GeneralOperationCallback* callback);
int ModifyUserSettingEx(int32_t scope, const std::string& key, const std::string& value,
                        const std::vector<std::string>& targets,
                        GeneralOperationCallback* callback);

// Tells the server up to when (ms) a conversation was read; |targets| are the
// senders of the messages that just became read. Nothing is reported: before
// login the change is dropped.
void SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                            int64_t readTime);
void SyncConversationReadDtEx(int32_t type, const std::string& target, int32_t line,
                              int64_t readTime, const std::vector<std::string>& targets);
// The setting key of a conversation's read time: "type-line-target".
std::string ConversationReadTimeKey(int32_t type, const std::string& target, int32_t line);

// Registers a push token of |pushType| for the application |appName|, with
// the device's platform; the outcome is not reported.
void SetDeviceToken(const std::string& appName, const std::string& deviceToken, int32_t pushType);

// The thumbnail parameters of the cached route; empty after a route answer,
// which carries none.
std::string GetImageThumbPara();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_SETTING_OPERATIONS_H_
