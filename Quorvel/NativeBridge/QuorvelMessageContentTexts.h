// The two lines a message row shows for its content: a title and a subtitle
// chosen by the content's kind. A kind's fields are read only from a content
// of the matching class; a content of another class that reached the kind
// through its class name gets the row's fixed text.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTTEXTS_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTTEXTS_H_

#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/NativeBridge/QuorvelMessageContentKind.h"
#include "Quorvel/NativeBridge/QuorvelQuotePreview.h"

class QuorvelMessageContentTexts {
 public:
  // |quote| is the message's own quote preview, read by the quote kind.
  static std::string title(const QuorvelMessage& message, const QuorvelMessageContentKind& kind,
                           const std::optional<QuorvelQuotePreview>& quote);
  static std::string subtitle(const QuorvelMessage& message, const QuorvelMessageContentKind& kind,
                              const std::optional<QuorvelQuotePreview>& quote);
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTTEXTS_H_
