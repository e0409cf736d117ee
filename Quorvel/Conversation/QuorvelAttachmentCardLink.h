// The link line of a link message's attachment card: the address without
// its "https://" and "http://" (every occurrence, case-sensitive, wherever
// they stand), in the card's colour with a single underline, the whole line
// one tappable range counted in UTF-16 units.
#ifndef QUORVEL_CONVERSATION_QUORVELATTACHMENTCARDLINK_H_
#define QUORVEL_CONVERSATION_QUORVELATTACHMENTCARDLINK_H_

#include <optional>
#include <string>

#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"

struct QuorvelLinkText {
  std::string text;
  platform::uikit::UIColor foregroundColor;
  bool underlined = true;
  platform::uikit::NSRange tappableRange;
};

// None for an absent or empty address.
std::optional<QuorvelLinkText> linkAttributedText(const std::optional<std::string>& address,
                                                  const platform::uikit::UIColor& colour);

#endif  // QUORVEL_CONVERSATION_QUORVELATTACHMENTCARDLINK_H_
