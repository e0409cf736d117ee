// The IM service's users: the account's own profile, media uploads and the
// user directory that may stand in for the core.
#include <string>
#include <utility>
#include <vector>

#include "LegacyIM/Service/GeneralUpdateMediaCallback.h"
#include "LegacyIM/Service/IMGeneralOperationCallback.h"
#include "LegacyIM/Service/QuorvelConversationTarget.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelIMService.h"

namespace {

using quorvel_service::Clamp32;

QuorvelCore& Core() { return QuorvelCore::current(); }

}  // namespace

std::shared_ptr<QuorvelUserSource> QuorvelIMService::userSource() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_source_.lock();
}

void QuorvelIMService::setUserSource(std::weak_ptr<QuorvelUserSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_source_ = std::move(source);
}

void QuorvelIMService::modifyMyInfo(const ProfileValues& values, SuccessBlock success,
                                    ErrorBlock error) {
  if (auto source = userSource()) {
    source->modifyMyInfo(values, std::move(success), std::move(error));
    return;
  }
  std::vector<std::pair<int32_t, std::string>> entries;
  entries.reserve(values.size());
  for (const auto& [kind, value] : values) entries.emplace_back(Clamp32(kind), value);
  Core().ModifyMyInfo(entries,
                      new IMGeneralOperationCallback(std::move(success), std::move(error)));
}

void QuorvelIMService::uploadMedia(const std::optional<std::string>& fileName,
                                   const std::string& mediaData, int64_t mediaType,
                                   UploadSuccessBlock success, ProgressBlock progress,
                                   ErrorBlock error) {
  auto* adapter =
      new GeneralUpdateMediaCallback(std::move(success), std::move(error), std::move(progress));
  Core().UploadGeneralMedia(fileName.value_or(""), mediaData, Clamp32(mediaType), adapter);
}
