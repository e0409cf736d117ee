// Users: "UPUI" answers the profiles asked for (result code 1 for a user the
// server does not know), "US" searches them (general: id, user name or
// nickname containing the keyword, or the mobile number; by id, name or
// mobile exactly; one page only), "MMI" changes the requester's own profile,
// "UP" one of its settings, which the settings pull then serves to its other
// connections and later logins. A conversation's read time (scope 7) is also
// a read receipt for the users the request names, the senders of what was
// read.
#ifndef TOOLS_DEV_IM_DEV_USER_SERVICE_H_
#define TOOLS_DEV_IM_DEV_USER_SERVICE_H_

#include "tools/dev_im/dev_im.h"

namespace devserver {

class DevUserService {
 public:
  explicit DevUserService(DevIm& im);

 private:
  qtest::im::ImAnswer OnPullUsers(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnSearch(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnModifyMyInfo(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnSetting(const qtest::im::ImRequest& request);

  DevIm& im_;
};

// The protocol's User record of |profile|.
qtest::im::PbMessage UserRecord(const DevProfile& profile);

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_USER_SERVICE_H_
