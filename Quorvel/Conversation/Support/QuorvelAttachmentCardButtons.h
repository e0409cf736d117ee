// The look of the attachment card's contact buttons ("发送消息",
// "保存联系人"): filled, medium corners, a 13-point title, and colours the card
// picks for the bubble they sit on.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDBUTTONS_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDBUTTONS_H_

#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/color.h"

// Gives |button| the filled configuration with |title|, which is also its
// accessibility label.
void makeActionButtonConfiguration(platform::uikit::UIButton& button, const std::string& title);

// Recolours the configuration; a button without one is left as it is.
void applyActionButtonColors(platform::uikit::UIButton& button,
                             const platform::uikit::UIColor& foreground,
                             const platform::uikit::UIColor& background);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDBUTTONS_H_
