#include "Quorvel/Model/QuorvelMediaMessageContent.h"

#include "Quorvel/Model/QuorvelUtilities.h"

std::string QuorvelMediaMessageContent::localPath() const {
  // An empty path stays empty: re-rooting it would name the Documents folder
  // itself, and a clean-up or forward of that "file" would act on all of it.
  if (!local_path_ || local_path_->empty()) return "";
  local_path_ = QuorvelUtilities::getSandBoxFilePath(local_path_);
  return *local_path_;
}

std::shared_ptr<QuorvelMediaMessagePayload> QuorvelMediaMessageContent::makeMediaPayload(
    int64_t type, int64_t mediaType, std::optional<std::string> searchable) const {
  auto payload = makePayload<QuorvelMediaMessagePayload>(type);
  payload->searchableContent = std::move(searchable);
  payload->mediaType = mediaType;
  payload->remoteMediaUrl = remoteUrl;
  payload->localMediaPath = localPath();
  return payload;
}

std::shared_ptr<QuorvelMediaMessagePayload> QuorvelMediaMessageContent::decodeMedia(
    const std::shared_ptr<QuorvelMessagePayload>& payload) {
  QuorvelMessageContent::decode(payload);
  auto media = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(payload);
  if (!media) return nullptr;
  remoteUrl = media->remoteMediaUrl;
  local_path_ = media->localMediaPath;
  return media;
}
