// The preview of a quoted message.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELQUOTEPREVIEW_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELQUOTEPREVIEW_H_

#include <cstdint>
#include <optional>
#include <string>

#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"

struct QuorvelQuotePreview {
  int64_t messageUid = 0;
  std::string senderUserId;
  std::string senderDisplayName;
  std::string messageDigest;
  QuorvelMessageContentKind messageKind;
  std::optional<std::string> thumbnailData;  // JPEG bytes
  std::optional<std::string> thumbnailURL;
  bool operator==(const QuorvelQuotePreview&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELQUOTEPREVIEW_H_
