// The IM test server's groups, as far as a test of creating a group and
// changing its members needs them: "GC" creates a group (the server names it
// "group-N" when the request carries no id; the creator is a member) and
// answers with the group id as raw text; "GAM" adds members and "GKM"
// removes them, both answered with status 0 and no body. Only a member may
// change a group; other requests are refused with kStatusGroupRefused.
// A request that carries a notice content becomes a group message from the
// requester, on the first notify line (0 without one), kept for every member
// before and after the change (a removed member still hears of it), each of
// whom gets an "MN" push announcing the new message head.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_GROUP_SERVICE_H_
#define TESTS_SUPPORT_IM_SERVER_IM_GROUP_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/im_server/im_test_server.h"

namespace qtest::im {

inline constexpr uint8_t kStatusGroupRefused = 250;

class PbMessage;

class ImGroupService {
 public:
  // Installs the three topics on |server|, which must outlive the service's use.
  explicit ImGroupService(ImTestServer& server);
  ImGroupService(const ImGroupService&) = delete;
  ImGroupService& operator=(const ImGroupService&) = delete;

  // The members of |group_id| in the order they joined; empty when unknown.
  std::vector<std::string> members(const std::string& group_id) const;
  // The time given to notices, ms; by default the wall clock.
  void SetClock(std::function<int64_t()> now_ms);

 private:
  ImAnswer OnCreate(const ImRequest& request);
  ImAnswer OnAdd(const ImRequest& request);
  ImAnswer OnKickoff(const ImRequest& request);
  bool IsMember(const std::string& group_id, const std::string& user) const;
  // Keeps the notice of |request| (when it has one) for |keepers| and
  // announces it to each.
  void PostNotice(const std::string& operator_id, const std::string& group_id,
                  const PbMessage& request, const std::vector<std::string>& keepers);

  ImTestServer& server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> groups_;
  int64_t last_group_ = 0;
  std::function<int64_t()> now_ms_;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_GROUP_SERVICE_H_
