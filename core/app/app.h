// What the core knows about the application: proxy settings, the folder for its
// files, the account, the client version and the device. The bridge registers
// one callback; the getters ask it (and cache what does not change).
#ifndef CORE_APP_APP_H_
#define CORE_APP_APP_H_

#include <cstdint>
#include <string>

namespace core::app {

enum ProxyType {
  kProxyNone = 0,
  kProxyHttpTunel = 1,
  kProxySocks5 = 2,
  kProxyHttp = 3,
};

struct ProxyInfo {
  ProxyInfo() = default;
  ProxyInfo(int32_t type, const std::string& host, const std::string& ip, int32_t port,
            const std::string& username, const std::string& password)
      : type(type), host(host), ip(ip), port(port), username(username), password(password) {}

  // No proxy at all, or one with an address and a port the links can use.
  bool IsValid() const {
    return type == kProxyNone || ((!ip.empty() || !host.empty()) && port != 0);
  }

  int32_t type = kProxyNone;
  std::string host;
  std::string ip;
  int32_t port = 0;
  std::string username;
  std::string password;

  bool operator==(const ProxyInfo&) const = default;
};

struct AccountInfo {
  int64_t uin = 0;
  std::string username;
  bool is_logoned = false;
};

struct DeviceInfo {
  std::string clientid;
  int32_t platform = 0;
  std::string appname;
  int32_t pushtype = 0;
  std::string devicemodel;
  std::string systemversion;
  std::string devicename;
  std::string language;
  std::string carriername;
  std::string appversion;
  std::string sdkversion;
};

class Callback {
 public:
  virtual ~Callback() = default;

  virtual bool GetProxyInfo(const std::string& host, ProxyInfo& proxy_info) = 0;
  virtual std::string GetAppFilePath() = 0;
  virtual AccountInfo GetAccountInfo() = 0;
  virtual uint32_t GetClientVersion() = 0;
  virtual DeviceInfo GetDeviceInfo() = 0;
};

// Stores |callback| (not owned); the bridge calls it when it creates the core.
void SetCallback(Callback* callback);

// The proxy to use for |host|; type kProxyNone while a query for the current
// network is still running or when the application has none.
ProxyInfo GetProxyInfo(const std::string& host);
std::string GetAppFilePath();
AccountInfo GetAccountInfo();
// The account user name, or empty when it cannot serve as a path component.
std::string GetAccountUserName();
// The account user name names folders of the core: a name that is empty,
// "." or "..", or holds "/", "\\" or a NUL byte is refused.
bool IsSafeAccountUserName(const std::string& username);
uint32_t GetClientVersion();
DeviceInfo GetDeviceInfo();

}  // namespace core::app

#endif  // CORE_APP_APP_H_
