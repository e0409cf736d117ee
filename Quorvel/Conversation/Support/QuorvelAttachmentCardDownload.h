// Fetching an attachment card's remote media for preview: the file extension
// the media is cached under, and the start of a download, which shows the
// card as downloading ("正在下载" and the card's title) until the card's own
// completion runs. A card with a download under way starts no second one.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDDOWNLOAD_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDDOWNLOAD_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"

class QuorvelRemoteMediaLoader;

namespace platform::http {
class HttpTask;
}  // namespace platform::http

namespace platform::uikit {
class UIActivityIndicatorView;
class UIImageView;
class UILabel;
class UIView;
}  // namespace platform::uikit

// What a download shows on and reports to: the card implements it.
class QuorvelMediaDownloadCard {
 public:
  virtual ~QuorvelMediaDownloadCard() = default;
  virtual platform::uikit::UIView& cardView() = 0;
  virtual platform::uikit::UIActivityIndicatorView& downloadIndicator() = 0;
  virtual platform::uikit::UILabel& titleLabel() = 0;
  virtual platform::uikit::UIImageView& iconImageView() = 0;
  virtual std::shared_ptr<platform::http::HttpTask>& remoteMediaTask() = 0;
  // The end of an image download: the cached file, or none on failure.
  virtual void finishImageLoad(std::optional<std::string> fileURL) = 0;
  // The end of any other download, with the kind it was started for.
  virtual void finishMediaLoad(std::optional<std::string> fileURL,
                               const QuorvelMessageContentKind& kind) = 0;
};

// The address's path extension when it parses as a URL with one; else "jpg"
// for images and multi-images, "mp4" for video, "m4a" for audio, "dat".
std::string remoteMediaFileExtension(const QuorvelMessageContentKind& kind,
                                     const std::string& address);

// For image and multi-image cards without a local picture yet.
void startImageDownload(const std::string& address, const QuorvelMessageContentKind& kind,
                        const std::shared_ptr<QuorvelMediaDownloadCard>& card,
                        QuorvelRemoteMediaLoader* loader = nullptr);
// For every other downloadable card; the kind is handed to the completion.
void startMediaDownload(const std::string& address, const QuorvelMessageContentKind& kind,
                        const std::shared_ptr<QuorvelMediaDownloadCard>& card,
                        QuorvelRemoteMediaLoader* loader = nullptr);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDDOWNLOAD_H_
