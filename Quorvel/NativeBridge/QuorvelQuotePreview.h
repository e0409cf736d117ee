// The preview of the message another one quotes.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELQUOTEPREVIEW_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELQUOTEPREVIEW_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"

struct QuorvelQuotePreview {
  int64_t messageUid = 0;  // server uid of the quoted message
  std::string senderUserId;
  std::string senderDisplayName;
  std::string messageDigest;
  QuorvelMessageContentKind messageKind;
  std::optional<std::string> thumbnailData;  // JPEG bytes
  std::optional<std::string> thumbnailURL;   // remote thumbnail of a quoted link

  bool operator==(const QuorvelQuotePreview& other) const = default;
};

template <>
struct std::hash<QuorvelQuotePreview> {
  std::size_t operator()(const QuorvelQuotePreview& q) const {
    return quorvel_hash::fields(q.messageUid, q.senderUserId, q.senderDisplayName, q.messageDigest,
                                q.messageKind, q.thumbnailData, q.thumbnailURL);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELQUOTEPREVIEW_H_
