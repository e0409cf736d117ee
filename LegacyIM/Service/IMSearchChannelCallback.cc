/*
 * Delivers a channel search directly on the calling thread and then deletes itself, so the adapter
 * must be made with new and gets one final call.
 */
#include "LegacyIM/Service/IMSearchChannelCallback.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelResultAdapter.h"

IMSearchChannelCallback::IMSearchChannelCallback(SuccessBlock success, ErrorBlock error)
    : success_(std::move(success)), error_(std::move(error)) {}

void IMSearchChannelCallback::onSuccess(const std::vector<core::stn::TChannelInfo>& channels,
                                        const std::string&) {
  std::vector<std::shared_ptr<QuorvelChannelInfo>> result;
  result.reserve(channels.size());
  for (const core::stn::TChannelInfo& record : channels) {
    // A record that converts to null is left out, so the block never meets an empty pointer.
    if (auto info = QuorvelCoreInfoConversions::channelInfo(record))
      result.push_back(std::move(info));
  }
  if (success_) success_(result);
  // Must stay last: the blocks are members and are gone after this.
  delete this;
}

void IMSearchChannelCallback::onFailure(int errorCode) {
  if (error_) error_(errorCode);
  delete this;
}
