// Whether the attachment card's own tap may take a touch: not when it lands
// on a control (the contact buttons) or on the contact part of the card, or
// inside either; those handle their touches themselves.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDTOUCH_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDTOUCH_H_

namespace platform::uikit {
class UIView;
}  // namespace platform::uikit

// |touched| is the view under the touch (null when there is none);
// |contactView| the card's contact part (null when it has none).
bool cardTapAcceptsTouch(const platform::uikit::UIView* touched,
                         const platform::uikit::UIView* contactView);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELATTACHMENTCARDTOUCH_H_
