// Channels: "CHC" creates one owned by the requester (id "channel-N") and
// answers the id; "CHMI" changes a field and "CHD" destroys it, both for the
// owner only (kStatusNotAllowed otherwise); "CHS" finds channels by id or
// name (containing the keyword when fuzzy); "CHP" answers one channel's
// info; "CHL" starts or stops listening. The secret and the callback URL
// are shown to the owner only. The owner's channels (scope 8) and each
// user's listened channels (scope 9) are user settings the server keeps, so
// every connection of the user learns of them through the settings pull.
// What the owner sends to the channel (DevMessageRouter) reaches every
// listener; what a listener sends reaches the owner.
#ifndef TOOLS_DEV_IM_DEV_CHANNEL_SERVICE_H_
#define TOOLS_DEV_IM_DEV_CHANNEL_SERVICE_H_

#include "tools/dev_im/dev_im.h"

namespace devserver {

class DevChannelService {
 public:
  explicit DevChannelService(DevIm& im);

 private:
  qtest::im::ImAnswer OnCreate(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnModify(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnDestroy(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnSearch(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnPull(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnListen(const qtest::im::ImRequest& request);

  DevIm& im_;
};

// The protocol's ChannelInfo record of |channel| as |viewer| may see it.
qtest::im::PbMessage ChannelRecord(const DevChannel& channel, const std::string& viewer);

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_CHANNEL_SERVICE_H_
