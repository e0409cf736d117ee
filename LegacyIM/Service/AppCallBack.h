// The app's answers to the core's questions: the account folder, the account,
// the client version, the proxy (none) and the device record the protocol
// sends to the server. One instance lives for the process; the network
// service registers it when it creates the core and names the account at
// each login. The core asks from its own threads.
#ifndef LEGACYIM_SERVICE_APPCALLBACK_H_
#define LEGACYIM_SERVICE_APPCALLBACK_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "core/app/app.h"

namespace core::app {

class AppCallBack : public Callback {
 public:
  // Made on first use, never destroyed.
  static AppCallBack* Instance();

  AppCallBack() = default;
  AppCallBack(const AppCallBack&) = delete;
  AppCallBack& operator=(const AppCallBack&) = delete;

  bool GetProxyInfo(const std::string& host, ProxyInfo& proxy_info) override;
  std::string GetAppFilePath() override;
  AccountInfo GetAccountInfo() override;
  uint32_t GetClientVersion() override;
  DeviceInfo GetDeviceInfo() override;

  // Names the account and makes Documents/<user id> its file folder. A user
  // id that cannot name a folder of its own (empty, ".", "..", a separator)
  // is refused: nothing changes and no folder is made.
  virtual bool setAccountUser(const std::string& userId);
  virtual void setLoginFlag(bool loggedIn);

  // 1 when a provisioning profile's text grants get-task-allow, else 0.
  static int32_t PushProviderTypeOfProfile(const std::string& profile);
  // The push provider type of the bundle's embedded profile, read once.
  static int32_t PushProviderType();

 private:
  std::mutex mutex_;
  std::string app_file_path_;
  int64_t uin_ = 0;
  std::string account_user_name_;
  bool is_login_ = false;
};

}  // namespace core::app

#endif  // LEGACYIM_SERVICE_APPCALLBACK_H_
