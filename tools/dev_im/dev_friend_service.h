// Friends, friend requests and the black list.
//  - "FAR" asks |target| to be friends; the target hears of it on "FRN"
//    (refused with kStatusBlacklisted when the target black-listed the
//    requester). "FHR" accepts (1) or refuses (2) the request the named user
//    made to the requester; accepting makes both friends, and both hear of
//    it on "FN", the requester of the request also on "FRN".
//  - "FDL" ends a friendship on both sides; "FALS" sets the requester's alias
//    of a user; "BLU" black-lists a user or stops doing so. Each is
//    announced on "FN" to the users it changes.
//  - "FP" and "FRP" answer the friends and the requests newer than the
//    version asked from; "FRUS" marks received requests up to a time read.
// A request naming the requester or an unknown user is refused.
#ifndef TOOLS_DEV_IM_DEV_FRIEND_SERVICE_H_
#define TOOLS_DEV_IM_DEV_FRIEND_SERVICE_H_

#include "tools/dev_im/dev_im.h"

namespace devserver {

class DevFriendService {
 public:
  explicit DevFriendService(DevIm& im);

 private:
  qtest::im::ImAnswer OnRequest(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnHandle(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnDelete(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnAlias(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnBlacklist(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnPullFriends(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnPullRequests(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnRequestsRead(const qtest::im::ImRequest& request);

  DevIm& im_;
};

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_FRIEND_SERVICE_H_
