/*
 * Answers the core's questions from two sources: account state that the login path stores here,
 * and device facts read from the platform on request. setAccountUser and setLoginFlag write under
 * mutex_, and the getters of the path and the account copy out under the same lock. The device
 * record uses none of that state and takes no lock; its push type is worked out once per process
 * from the embedded provisioning profile.
 */
#include "LegacyIM/Service/AppCallBack.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "core/log/qlogger.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/device_facts.h"
#include "platform/foundation/main_bundle.h"

namespace core::app {
namespace {

constexpr const char* kTag = "Quorvel";
constexpr int32_t kPlatformIos = 1;

// A file that cannot be opened gives nullopt; an empty one gives an empty string.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

AppCallBack* AppCallBack::Instance() {
  static auto* instance = new AppCallBack();
  return instance;
}

bool AppCallBack::GetProxyInfo(const std::string&, ProxyInfo&) { return false; }

std::string AppCallBack::GetAppFilePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return app_file_path_;
}

AccountInfo AppCallBack::GetAccountInfo() {
  std::lock_guard<std::mutex> lock(mutex_);
  AccountInfo info;
  info.uin = uin_;
  info.username = account_user_name_;
  info.is_logoned = is_login_;
  return info;
}

uint32_t AppCallBack::GetClientVersion() { return 0; }

DeviceInfo AppCallBack::GetDeviceInfo() {
  namespace fd = platform::foundation;
  DeviceInfo info;
  info.clientid = fd::IdentifierForVendor();
  info.platform = kPlatformIos;
  info.appname = fd::MainBundleInfoValue(fd::kBundleIdentifierKey).value_or("");
  info.pushtype = PushProviderType();
  info.devicemodel = fd::MachineName();
  info.systemversion = fd::SystemVersion();
  info.devicename = fd::DeviceName();
  std::vector<std::string> languages = fd::PreferredLanguages();
  // front() on an empty list is undefined, so no preferred language becomes an empty string.
  info.language = languages.empty() ? std::string() : languages.front();
  info.carriername = "";
  info.appversion = fd::MainBundleInfoValue(fd::kBundleShortVersionKey).value_or("");
  info.sdkversion = "0.1";
  return info;
}

bool AppCallBack::setAccountUser(const std::string& userId) {
  if (!IsSafeAccountUserName(userId)) {
    qerror(kTag).TSF("account refused: its user id cannot name a folder, length:%_", userId.size());
    return false;
  }
  // Always from the root: a login after another user's must not land in a
  // folder below his.
  const std::string folder =
      (std::filesystem::path(platform::foundation::DocumentsDirectory()) / userId).string();
  // With an error code nothing is thrown. A failure is only logged and the account is still set,
  // so true means the id was accepted, not that the folder exists.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) qerror(kTag).TSF("account folder not made: %_", ec.message());
  // Taken after the disk work, so getters never wait for it; name and path then change together.
  std::lock_guard<std::mutex> lock(mutex_);
  account_user_name_ = userId;
  app_file_path_ = folder;
  return true;
}

void AppCallBack::setLoginFlag(bool loggedIn) {
  std::lock_guard<std::mutex> lock(mutex_);
  is_login_ = loggedIn;
}

int32_t AppCallBack::PushProviderTypeOfProfile(const std::string& profile) {
  std::string text;
  text.reserve(profile.size());
  // One character per byte, as Latin-1: NEL and no-break space are white
  // space too.
  for (unsigned char c : profile) {
    // The unsigned type matters: isspace on a negative char is undefined, and a signed byte would
    // never equal 0x85 or 0xA0.
    if (!std::isspace(c) && c != 0x85 && c != 0xA0) text.push_back(static_cast<char>(c));
  }
  return text.find("<key>get-task-allow</key><true/>") != std::string::npos ? 1 : 0;
}

int32_t AppCallBack::PushProviderType() {
  // The static runs the lambda once, even with several threads calling, so a later change of the
  // profile goes unseen.
  static const int32_t type = [] {
    std::optional<std::string> path =
        platform::foundation::MainBundleResourcePath("embedded", "mobileprovision");
    if (!path) return 0;
    std::optional<std::string> bytes = ReadWhole(*path);
    return bytes ? PushProviderTypeOfProfile(*bytes) : 0;
  }();
  return type;
}

}  // namespace core::app
