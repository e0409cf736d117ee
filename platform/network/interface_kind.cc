/*
 * Sorts network interfaces by sysfs entries and link names, and asks the kernel through an ioctl
 * whether one is usable. The one-argument ClassifyInterface() collects the facts from sysfs and
 * hands them to the three-argument one, which touches no files.
 */
#include "platform/network/interface_kind.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace platform::network {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A missing uevent file gives "", as the first getline() fails. The 8 skips "DEVTYPE=", so
// "DEVTYPE=wlan" yields "wlan".
std::string ReadDevtype(const std::string& name) {
  std::ifstream in("/sys/class/net/" + name + "/uevent");
  std::string line;
  while (std::getline(in, line)) {
    if (StartsWith(line, "DEVTYPE=")) return line.substr(8);
  }
  return "";
}

}  // namespace

InterfaceKind ClassifyInterface(std::string_view name, bool has_wireless,
                                std::string_view devtype) {
  // Wireless evidence is tested first and so outranks a modem-like name.
  if (has_wireless || devtype == "wlan") return InterfaceKind::kWiFi;
  if (devtype == "wwan") return InterfaceKind::kMobile;
  // Modem drivers that do not set DEVTYPE name their links after the modem.
  for (std::string_view prefix : {"wwan", "rmnet", "ccmni", "pdp_ip"}) {
    if (StartsWith(name, prefix)) return InterfaceKind::kMobile;
  }
  return InterfaceKind::kWired;
}

InterfaceKind ClassifyInterface(const std::string& name) {
  const std::string base = "/sys/class/net/" + name;
  const bool wireless = PathExists(base + "/wireless") || PathExists(base + "/phy80211");
  return ClassifyInterface(name, wireless, ReadDevtype(name));
}

bool InterfaceIsUsable(const std::string& name) {
  // The name must leave room for the terminating zero, which the zeroed request supplies after the
  // memcpy.
  if (name.empty() || name.size() >= IF_NAMESIZE) return false;
  // The socket is only a handle for the ioctl; nothing is sent through it.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  memcpy(request.ifr_name, name.data(), name.size());
  const bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  close(fd);
  if (!ok) return false;
  const int flags = request.ifr_flags;
  return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
}

}  // namespace platform::network
