/*
 * Builds the two screens and hands them back unshown: the search gets its callback set after
 * construction, while the picker takes its own through the constructor before it is wrapped in a
 * navigation controller.
 */
#include "Quorvel/MessageViews/MessageViewsScreens.h"

using namespace platform::uikit;

std::shared_ptr<QuorvelMessageSearchViewController> makeQuorvelMessageSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store, const QuorvelConversationItem& conversation,
    std::function<void(const QuorvelDisplayMessage&)> onSelectMessage) {
  auto screen =
      std::make_shared<QuorvelMessageSearchViewController>(std::move(store), conversation);
  screen->onSelectMessage = std::move(onSelectMessage);
  return screen;
}

std::shared_ptr<BaseNavigationController> makeLocationPickerSheet(
    QuorvelLocationPickerViewController::OnSend onSend) {
  auto sheet = std::make_shared<BaseNavigationController>(
      std::make_shared<QuorvelLocationPickerViewController>(std::move(onSend)));
  // Set before the sheet is returned, as the style has to be in place by the time the caller
  // presents it.
  sheet->setModalPresentationStyle(UIModalPresentationStyle::pageSheet);
  return sheet;
}
