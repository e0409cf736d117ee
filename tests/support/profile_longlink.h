// A long link for tests of the components that read its connection profile:
// every connection attempt only records the address the test chose (and fails
// without touching the network), so the profile can name any loopback address
// and any IP source.
#ifndef TESTS_SUPPORT_PROFILE_LONGLINK_H_
#define TESTS_SUPPORT_PROFILE_LONGLINK_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "core/stn/src/longlink.h"

namespace qtest {

class ProfileLongLink : public core::stn::LongLink {
 public:
  using LongLink::LongLink;
  ~ProfileLongLink() override { Disconnect(kDisconnectReset); }

  // Returns once the link's profile names this address.
  void SetProfile(const std::string& ip, uint16_t port,
                  core::stn::IPSource source = core::stn::kIPSourceDebug,
                  const std::string& host = "") {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ip_ = ip;
      port_ = port;
      source_ = source;
      host_ = host;
    }
    MakeSureConnected();
    Disconnect(kDisconnectReset);  // joins the attempt
  }

 private:
  int __RunConnect(core::stn::ConnectProfile& profile) override {
    std::lock_guard<std::mutex> lock(mutex_);
    profile.ip = ip_;
    profile.port = port_;
    profile.ip_source = source_;
    profile.host = host_;
    return -1;
  }

  std::mutex mutex_;
  std::string ip_;
  uint16_t port_ = 0;
  core::stn::IPSource source_ = core::stn::kIPSourceNULL;
  std::string host_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_PROFILE_LONGLINK_H_
