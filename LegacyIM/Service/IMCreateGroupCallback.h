// The result adapter of a group creation: the new group's id, on the main queue.
#ifndef LEGACYIM_SERVICE_IMCREATEGROUPCALLBACK_H_
#define LEGACYIM_SERVICE_IMCREATEGROUPCALLBACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelChatroomInfo.h"
#include "Quorvel/Model/QuorvelChatroomMemberInfo.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "core/proto/src/business/result_callbacks.h"

// Serves one group creation. The blocks stay unchanged after construction, and the final step
// reaches them through the adapter itself.
class IMCreateGroupCallback : public core::stn::CreateGroupCallback {
 public:
  using SuccessBlock = std::function<void(const std::string&)>;
  using ErrorBlock = std::function<void(int errorCode)>;

  // Either block may be empty, in which case that outcome is dropped silently.
  IMCreateGroupCallback(SuccessBlock success, ErrorBlock error);

  // The id is copied before the call returns, so the caller's string need not outlive it.
  void onSuccess(const std::string& groupId) override;
  void onFailure(int errorCode) override;

 private:
  // Gets a reference that is good only while the block runs; copy the id to keep it.
  SuccessBlock success_;
  ErrorBlock error_;
};

#endif  // LEGACYIM_SERVICE_IMCREATEGROUPCALLBACK_H_
