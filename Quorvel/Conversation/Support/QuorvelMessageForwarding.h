// Forwarding one message from a conversation screen: the forward picker as a
// sheet over the screen, then the message sent to the conversation chosen,
// with its outcome as a toast on the screen ("消息已转发" or
// "消息转发失败"). The store keeps its work mark for the send's length only,
// and a forward while not connected fails at once, sending nothing.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELMESSAGEFORWARDING_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELMESSAGEFORWARDING_H_

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"

// Presents the picker over |screen|, with |message| as it is now.
void QuorvelPresentForwardPicker(BaseViewController& screen, const QuorvelDisplayMessage& message);
// Sends |message| to |target| through |screen|'s store; the toast waits for
// the result and is dropped when the screen is gone by then.
void QuorvelForwardMessage(BaseViewController& screen, const QuorvelDisplayMessage& message,
                           const QuorvelConversationItem& target);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELMESSAGEFORWARDING_H_
