// What a link message shows of the page it points to.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELLINKPREVIEW_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELLINKPREVIEW_H_

#include <optional>
#include <string>

struct QuorvelLinkPreview {
  std::string title;
  std::string summary;
  std::string urlString;
  std::optional<std::string> thumbnailURL;
  bool operator==(const QuorvelLinkPreview&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELLINKPREVIEW_H_
