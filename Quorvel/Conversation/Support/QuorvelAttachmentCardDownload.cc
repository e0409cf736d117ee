/*
 * Puts a card into its downloading look, asks the loader for the media and hands the result back
 * to the card. Both public starters go through StartDownload and differ in the completion they
 * pass. The card's task slot is the shared state: a task in it blocks another start, and a
 * finished download's task is not removed here.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardDownload.h"

#include <functional>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "platform/http/http_task.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace ui = platform::uikit;

namespace {

// The last path segment's text after its last dot; none for a segment that
// has no dot, ends with one or starts with its only one (".profile").
std::string PathExtension(const std::string& path) {
  // Drops trailing slashes, so "/d/report.d/" ends at 11 and its last segment is "report.d",
  // giving "d".
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string segment = path.substr(start, end - start);
  const size_t dot = segment.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == segment.size()) return {};
  return segment.substr(dot + 1);
}

using Finish = std::function<void(QuorvelMediaDownloadCard&, std::optional<std::string>)>;

void StartDownload(const std::string& address, const QuorvelMessageContentKind& kind,
                   const std::shared_ptr<QuorvelMediaDownloadCard>& card,
                   QuorvelRemoteMediaLoader* loader, Finish finish) {
  if (!card || card->remoteMediaTask()) return;
  ui::UILabel& title = card->titleLabel();
  ui::UIActivityIndicatorView& indicator = card->downloadIndicator();
  // The downloading look goes on before loadMedia is called, because a cached file completes the
  // card inside that call; set afterwards, it would cover the finished state.
  indicator.setTintColor(title.textColor());
  indicator.startAnimating();
  indicator.setHidden(false);
  // Nothing here brings the icon back or stops the indicator; that is left to the card.
  card->iconImageView().setImage(nullptr);
  card->iconImageView().setHidden(true);
  ui::UIView& view = card->cardView();
  view.setIsAccessibilityElement(true);
  view.setAccessibilityLabel("正在下载" +
                             (title.text().empty() ? std::string("媒体") : title.text()));
  // The toolkit keeps no accessibility traits, so there are none to clear.
  if (loader == nullptr) loader = QuorvelRemoteMediaLoader::shared().get();
  // The callback holds the card weakly, so a pending download does not keep it alive; lock() then
  // holds it for the length of finish.
  std::weak_ptr<QuorvelMediaDownloadCard> weak = card;
  auto task = loader->loadMedia(address, remoteMediaFileExtension(kind, address),
                                [weak, finish](std::optional<std::string> file) {
                                  if (auto alive = weak.lock()) finish(*alive, std::move(file));
                                });
  // A cached file has answered by now, and comes without a task.
  card->remoteMediaTask() = std::move(task);
}

}  // namespace

std::string remoteMediaFileExtension(const QuorvelMessageContentKind& kind,
                                     const std::string& address) {
  // The address's own extension wins over the kind and keeps its case: a path ending in "a.MP3"
  // gives "MP3" even for a video.
  if (auto parts = QuorvelURLSplit(address)) {
    std::string extension = PathExtension(parts->path);
    if (!extension.empty()) return extension;
  }
  switch (kind.kind()) {
    case QuorvelMessageContentKind::Case::image:
    case QuorvelMessageContentKind::Case::multiImage:
      return "jpg";
    case QuorvelMessageContentKind::Case::video:
      return "mp4";
    case QuorvelMessageContentKind::Case::audio:
      return "m4a";
    default:
      return "dat";
  }
}

void startImageDownload(const std::string& address, const QuorvelMessageContentKind& kind,
                        const std::shared_ptr<QuorvelMediaDownloadCard>& card,
                        QuorvelRemoteMediaLoader* loader) {
  StartDownload(address, kind, card, loader,
                [](QuorvelMediaDownloadCard& alive, std::optional<std::string> file) {
                  alive.finishImageLoad(std::move(file));
                });
}

void startMediaDownload(const std::string& address, const QuorvelMessageContentKind& kind,
                        const std::shared_ptr<QuorvelMediaDownloadCard>& card,
                        QuorvelRemoteMediaLoader* loader) {
  // The kind is captured by copy, because the completion can run after the caller's reference has
  // ended.
  StartDownload(address, kind, card, loader,
                [kind](QuorvelMediaDownloadCard& alive, std::optional<std::string> file) {
                  alive.finishMediaLoad(std::move(file), kind);
                });
}
