// A stand-in for the bridge's application callback: a Documents folder, an
// account whose user name names a folder below it, device facts, and proxy
// answers the test controls (including a query that blocks until released).
#ifndef TESTS_SUPPORT_FAKE_APP_CALLBACK_H_
#define TESTS_SUPPORT_FAKE_APP_CALLBACK_H_

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/app.h"

namespace qtest {

class FakeAppCallback : public core::app::Callback {
 public:
  explicit FakeAppCallback(const std::string& documents_folder);
  ~FakeAppCallback() override;

  FakeAppCallback(const FakeAppCallback&) = delete;
  FakeAppCallback& operator=(const FakeAppCallback&) = delete;

  // Registers with core::app; the destructor unregisters.
  void Install();

  // Stores the user name and sets the file folder to Documents/<name>. A name
  // that cannot be a folder name is refused (logged); nothing changes then.
  bool SetAccount(const std::string& username);
  void SetLoggedIn(bool logged_in);

  void SetDeviceInfo(const core::app::DeviceInfo& info);
  // Answers GetProxyInfo with |info|; nullopt answers false (no proxy settings).
  void SetProxyAnswer(const std::optional<core::app::ProxyInfo>& info);
  // While blocked, GetProxyInfo waits until Unblock (or the destructor), then
  // gives the answer that was set when it began.
  void BlockProxyQueries();
  void UnblockProxyQueries();
  // Waits until |count| proxy queries have begun.
  bool WaitForProxyQueries(int count, int timeout_ms = 10000);

  int proxy_queries() const;
  int device_queries() const;

  // core::app::Callback
  bool GetProxyInfo(const std::string& host, core::app::ProxyInfo& proxy_info) override;
  std::string GetAppFilePath() override;
  core::app::AccountInfo GetAccountInfo() override;
  uint32_t GetClientVersion() override;
  core::app::DeviceInfo GetDeviceInfo() override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool installed_ = false;

  std::string documents_;
  std::string username_;
  std::string file_path_;
  bool logged_in_ = false;
  core::app::DeviceInfo device_;
  std::optional<core::app::ProxyInfo> proxy_;
  bool blocked_ = false;
  int proxy_queries_ = 0;
  int device_queries_ = 0;
};

// A device record shaped like the bridge's, with |clientid|.
core::app::DeviceInfo FakeDeviceInfo(const std::string& clientid);

}  // namespace qtest

#endif  // TESTS_SUPPORT_FAKE_APP_CALLBACK_H_
