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

  // Whether the content, as another account sent it, lacks what its row
  // would name: a group notice outside a group or without the people or
  // names it tells of, a call notice without a call, a tip without text. Such
  // a row shows its kind's neutral texts instead.
  static bool isHollow(const QuorvelMessage& message);
  // A kind's texts that name nothing of the content: its row's text, title
  // and subtitle.
  static std::string neutralText(const QuorvelMessageContentKind& kind);
  static std::string neutralTitle(const QuorvelMessageContentKind& kind);
  static std::string neutralSubtitle(const QuorvelMessageContentKind& kind);
  // Whether a text a row would show of a content (not one a person typed)
  // is a JSON object or array: a field of the sender's format, not a text.
  static bool isRawJSON(const std::string& text);
  // Whether |kind|'s texts are what a person typed, shown as they are.
  static bool isTyped(const QuorvelMessageContentKind& kind);
  // The one line a message shows for its content (its row's text, its
  // conversation's preview): the digest, or the kind's neutral text where
  // the content is hollow, the digest raw JSON, or a system line empty.
  static std::string shownDigest(const QuorvelMessage& message,
                                 const QuorvelMessageContentKind& kind);
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELMESSAGECONTENTTEXTS_H_
