// The makers of the screens a conversation opens of this family: the search
// inside the conversation (pushed) and the location picker (presented, as a
// page sheet at the root of its own navigation stack).
#ifndef QUORVEL_MESSAGEVIEWS_MESSAGEVIEWSSCREENS_H_
#define QUORVEL_MESSAGEVIEWS_MESSAGEVIEWSSCREENS_H_

#include <functional>
#include <memory>

#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/MessageViews/QuorvelLocationPickerViewController.h"
#include "Quorvel/MessageViews/QuorvelMessageSearchViewController.h"

// |onSelectMessage| (may be empty) gets the match tapped; the screen stays.
std::shared_ptr<QuorvelMessageSearchViewController> makeQuorvelMessageSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store, const QuorvelConversationItem& conversation,
    std::function<void(const QuorvelDisplayMessage&)> onSelectMessage);

// |onSend| gets the place once the person sent it; the opener then dismisses
// the sheet and sends the location message.
std::shared_ptr<BaseNavigationController> makeLocationPickerSheet(
    QuorvelLocationPickerViewController::OnSend onSend);

#endif  // QUORVEL_MESSAGEVIEWS_MESSAGEVIEWSSCREENS_H_
