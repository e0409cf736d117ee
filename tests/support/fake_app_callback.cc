/*
 * Answers the core's application callbacks from values the test sets, with one mutex over the
 * shared state so that queries and setters may come from different threads. Setters change what
 * later queries return. A proxy query counts itself, wakes waiters and then parks on the same
 * condition variable while blocked, so a test can block, wait for the count, change the answer and
 * unblock.
 */
#include "tests/support/fake_app_callback.h"

#include <chrono>

#include "core/log/qlogger.h"

namespace qtest {

core::app::DeviceInfo FakeDeviceInfo(const std::string& clientid) {
  core::app::DeviceInfo info;
  info.clientid = clientid;
  info.platform = 1;
  info.appname = "com.quorvel.test";
  info.pushtype = 0;
  info.devicemodel = "x86_64";
  info.systemversion = "1.0";
  info.devicename = "test-device";
  info.language = "en";
  info.appversion = "1.0.0";
  info.sdkversion = "0.1";
  return info;
}

FakeAppCallback::FakeAppCallback(const std::string& documents_folder)
    : documents_(documents_folder), device_(FakeDeviceInfo("fake-device-id")) {}

FakeAppCallback::~FakeAppCallback() {
  // Runs before the lock below, since it takes the same non-recursive mutex.
  UnblockProxyQueries();
  std::lock_guard<std::mutex> lock(mutex_);
  // An instance that was never installed leaves the registered callback alone.
  if (installed_) core::app::SetCallback(nullptr);
}

void FakeAppCallback::Install() {
  std::lock_guard<std::mutex> lock(mutex_);
  installed_ = true;
  core::app::SetCallback(this);
}

bool FakeAppCallback::SetAccount(const std::string& username) {
  if (!core::app::IsSafeAccountUserName(username)) {
    qerror("core::app")
        .TSF("account refused: the user name cannot name a folder, length:%_", username.size());
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  username_ = username;
  // "/docs" and "alice" give "/docs/alice"; the folder is not created here.
  file_path_ = documents_ + "/" + username;
  return true;
}

void FakeAppCallback::SetLoggedIn(bool logged_in) {
  std::lock_guard<std::mutex> lock(mutex_);
  logged_in_ = logged_in;
}

void FakeAppCallback::SetDeviceInfo(const core::app::DeviceInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = info;
}

void FakeAppCallback::SetProxyAnswer(const std::optional<core::app::ProxyInfo>& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_ = info;
}

void FakeAppCallback::BlockProxyQueries() {
  std::lock_guard<std::mutex> lock(mutex_);
  blocked_ = true;
}

void FakeAppCallback::UnblockProxyQueries() {
  std::lock_guard<std::mutex> lock(mutex_);
  blocked_ = false;
  // Wakes all, as parked queries and WaitForProxyQueries share this condition variable.
  changed_.notify_all();
}

bool FakeAppCallback::WaitForProxyQueries(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count runs from construction and is never reset: after two queries, waiting for the next
  // one takes 3. False on timeout.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return proxy_queries_ >= count; });
}

int FakeAppCallback::proxy_queries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return proxy_queries_;
}

int FakeAppCallback::device_queries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_queries_;
}

bool FakeAppCallback::GetProxyInfo(const std::string&, core::app::ProxyInfo& proxy_info) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++proxy_queries_;
  // The answer is the one set when the query began, however long it blocks.
  std::optional<core::app::ProxyInfo> answer = proxy_;
  changed_.notify_all();
  // The wait gives up the mutex, so setters and further queries still get through while this one
  // is parked.
  changed_.wait(lock, [&] { return !blocked_; });
  // Leaves |proxy_info| untouched.
  if (!answer) return false;
  proxy_info = *answer;
  return true;
}

std::string FakeAppCallback::GetAppFilePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_path_;
}

core::app::AccountInfo FakeAppCallback::GetAccountInfo() {
  std::lock_guard<std::mutex> lock(mutex_);
  core::app::AccountInfo info;
  info.uin = 0;
  info.username = username_;
  info.is_logoned = logged_in_;
  return info;
}

uint32_t FakeAppCallback::GetClientVersion() { return 0; }

core::app::DeviceInfo FakeAppCallback::GetDeviceInfo() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Signals nobody, so a test has to poll device_queries().
  ++device_queries_;
  return device_;
}

}  // namespace qtest
