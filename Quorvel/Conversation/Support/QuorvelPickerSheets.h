// How the conversation's pickers are shown, and the makers its screen calls:
// each picker is the root of a navigation stack presented as a page sheet
// (medium and large detents, a grabber, corner radius 24). Present what a
// maker returns, animated.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELPICKERSHEETS_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELPICKERSHEETS_H_

#include <functional>
#include <memory>

#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"

class QuorvelSessionStore;

// |picker| at the root of a new stack set up as the sheet.
std::shared_ptr<BaseNavigationController> QuorvelPickerSheet(
    std::shared_ptr<platform::uikit::UIViewController> picker);

// QuorvelContactPickerViewController: |onSelect| gets the friend picked, then
// the sheet closes itself.
std::shared_ptr<BaseNavigationController> makeContactPickerSheet(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelContactItem&)> onSelect);
// QuorvelForwardConversationPickerViewController: |onSelect| gets the
// conversation confirmed, then the sheet closes itself.
std::shared_ptr<BaseNavigationController> makeForwardConversationPickerSheet(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelConversationItem&)> onSelect);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELPICKERSHEETS_H_
