/*
 * Delivers a user search directly on the calling thread, then deletes itself; it must be made with
 * new and is not to be used after either result.
 */
#include "LegacyIM/Service/IMSearchUserCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

IMSearchUserCallback::IMSearchUserCallback(SuccessBlock success, ErrorBlock error)
    : success_(std::move(success)), error_(std::move(error)) {}

void IMSearchUserCallback::onSuccess(const std::vector<core::stn::TUserInfo>& users,
                                     const std::string&, int32_t) {
  std::vector<std::shared_ptr<QuorvelUserInfo>> result;
  result.reserve(users.size());
  for (const core::stn::TUserInfo& record : users) {
    if (auto info = QuorvelCoreInfoConversions::userInfo(record)) result.push_back(std::move(info));
  }
  // The list is local to this call, so a block that hands it to another thread must copy it. No
  // match still calls the block, with an empty list.
  if (success_) success_(result);
  delete this;
}

void IMSearchUserCallback::onFailure(int errorCode) {
  if (error_) error_(errorCode);
  delete this;
}
