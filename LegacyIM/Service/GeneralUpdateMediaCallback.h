// The result adapter of a media upload: the remote URL, the code, and progress, on the main
// queue.
#ifndef LEGACYIM_SERVICE_GENERALUPDATEMEDIACALLBACK_H_
#define LEGACYIM_SERVICE_GENERALUPDATEMEDIACALLBACK_H_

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

// Holds the three blocks of one upload. They are set in the constructor and not changed
// afterwards, which is why the methods read them without a lock.
class GeneralUpdateMediaCallback : public core::stn::UpdateMediaCallback {
 public:
  using SuccessBlock = std::function<void(const std::string&)>;
  using ErrorBlock = std::function<void(int errorCode)>;
  using ProgressBlock = std::function<void(int64_t uploaded, int64_t total)>;

  // Each block may be empty; its event is then dropped, as calling an empty std::function would
  // throw.
  GeneralUpdateMediaCallback(SuccessBlock success, ErrorBlock error, ProgressBlock progress);

  void onSuccess(const std::string& remoteUrl) override;
  void onFailure(int errorCode) override;
  // May be called before the final result; both numbers reach the block unchanged.
  void onProgress(int64_t uploaded, int64_t total) override;

 private:
  // Receives a reference to a string owned by the queued step, so a block that keeps the URL must
  // copy it.
  SuccessBlock success_;
  ErrorBlock error_;
  ProgressBlock progress_;
};

#endif  // LEGACYIM_SERVICE_GENERALUPDATEMEDIACALLBACK_H_
