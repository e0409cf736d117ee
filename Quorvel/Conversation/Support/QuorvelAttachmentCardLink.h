// The link line of a link message's attachment card: the address without
// its "https://" and "http://" (every occurrence, case-sensitive, wherever
// they stand), in the card's colour with a single underline. The whole line
// links to the address as given, so a tap on its characters opens it.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDLINK_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDLINK_H_

#include <optional>
#include <string>

#include "platform/uikit/attributed_string.h"
#include "platform/uikit/color.h"

// None for an absent or empty address.
std::optional<platform::uikit::NSAttributedString> linkAttributedText(
    const std::optional<std::string>& address, const platform::uikit::UIColor& colour);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDLINK_H_
