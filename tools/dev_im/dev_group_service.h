// Groups. Every change is checked against the requester's place in the
// group and refused with kStatusNotAllowed when it has not the right:
//  - "GC" creates a group owned by the requester (named "group-N" when the
//    request carries no id) and answers its id;
//  - "GAM" adds members: any member while the group's join rule is 0, else
//    the owner and managers; "GKM" removes them: the owner anyone, a manager
//    the plain members, nobody the owner;
//  - "GQ": a member leaves (the owner transfers or dismisses instead);
//    "GD": the owner dismisses it;
//  - "GMI" changes a field (owner and managers); "GMA" a member's alias
//    (their own, or anyone's for the owner and managers); "GTG" hands the
//    group to another member (owner); "GSM" sets or unsets managers
//    (owner); "GMMT" mutes members (owner and managers, never the owner,
//    and a manager only plain members).
// The notice a change carries is posted as a group message to the members
// before and after it, whose clients then pull "GPGI" (the groups' info) and
// "GPGM" (the members changed since the version asked from, removed ones with
// type 4, for anyone who is or was a member).
#ifndef TOOLS_DEV_IM_DEV_GROUP_SERVICE_H_
#define TOOLS_DEV_IM_DEV_GROUP_SERVICE_H_

#include <functional>
#include <string>
#include <vector>

#include "tools/dev_im/dev_im.h"

namespace devserver {

class DevGroupService {
 public:
  explicit DevGroupService(DevIm& im);

 private:
  // One change of an existing group: the request, read as |type|, is
  // judged and applied by |change| under the lock, which gives the status
  // (kStatusOk: done); the request's notice then goes to the members before
  // and after.
  using Change = std::function<uint8_t(DevImState& state, DevGroup& group, int64_t version,
                                       const qtest::im::PbMessage& request)>;
  qtest::im::ImAnswer Apply(const qtest::im::ImRequest& request, const char* type,
                            const Change& change);

  qtest::im::ImAnswer OnCreate(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnAdd(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnKickoff(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnQuit(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnDismiss(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnModify(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnAlias(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnTransfer(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnManager(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnMute(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnPullInfo(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnPullMembers(const qtest::im::ImRequest& request);

  DevIm& im_;
};

// The protocol's GroupInfo record of |group|.
qtest::im::PbMessage GroupRecord(const DevGroup& group);

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_GROUP_SERVICE_H_
