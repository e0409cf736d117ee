// The base of the contents that stand for a file kept outside the message:
// where it lies on this device and where it can be fetched from.
#ifndef QUORVEL_MODEL_QUORVELMEDIAMESSAGECONTENT_H_
#define QUORVEL_MODEL_QUORVELMEDIAMESSAGECONTENT_H_

#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessageContent.h"

class QuorvelMediaMessageContent : public QuorvelMessageContent {
 public:
  // The held path moved onto the current application home (and kept so);
  // the empty text when no path is held.
  std::string localPath() const;
  void setLocalPath(std::optional<std::string> path) { local_path_ = std::move(path); }

  std::optional<std::string> remoteUrl;

 protected:
  // A media payload of |type| with extra, the search text, the media type,
  // the remote URL and the local path.
  std::shared_ptr<QuorvelMediaMessagePayload> makeMediaPayload(
      int64_t type, int64_t mediaType, std::optional<std::string> searchable) const;
  // The shared part of decoding: extra, then the URL and the held path from a
  // media payload. Returns that media payload, or null when there is none to
  // read further.
  std::shared_ptr<QuorvelMediaMessagePayload> decodeMedia(
      const std::shared_ptr<QuorvelMessagePayload>& payload);

 private:
  mutable std::optional<std::string> local_path_;
};

#endif  // QUORVEL_MODEL_QUORVELMEDIAMESSAGECONTENT_H_
