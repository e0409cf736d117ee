/*
 * Wraps each picker in a navigation stack styled as a page sheet, so that both look and resize
 * alike. A maker creates the picker, hands it the store and the callback, and passes it to
 * QuorvelPickerSheet(). The stack then owns the picker, so a caller has only the sheet to present.
 */
#include "Quorvel/Conversation/Support/QuorvelPickerSheets.h"

#include "Quorvel/Conversation/Support/QuorvelContactPickerViewController.h"
#include "Quorvel/Conversation/Support/QuorvelForwardConversationPickerViewController.h"

using namespace platform::uikit;

std::shared_ptr<BaseNavigationController> QuorvelPickerSheet(
    std::shared_ptr<UIViewController> picker) {
  auto sheet = std::make_shared<BaseNavigationController>(std::move(picker));
  // Must come before the next line: UIKit gives a sheet presentation controller only for a sheet
  // style, and the code dereferences it without a check.
  sheet->setModalPresentationStyle(UIModalPresentationStyle::pageSheet);
  UISheetPresentationController& look = *sheet->sheetPresentationController();
  look.detents = {UISheetDetent::medium, UISheetDetent::large};
  look.prefersGrabberVisible = true;
  look.preferredCornerRadius = 24;
  return sheet;
}

std::shared_ptr<BaseNavigationController> makeContactPickerSheet(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelContactItem&)> onSelect) {
  auto picker = std::make_shared<QuorvelContactPickerViewController>(std::move(store));
  // Set before the picker is wrapped, because the pointer is moved away on the next line.
  picker->onSelect = std::move(onSelect);
  return QuorvelPickerSheet(std::move(picker));
}

std::shared_ptr<BaseNavigationController> makeForwardConversationPickerSheet(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelConversationItem&)> onSelect) {
  auto picker = std::make_shared<QuorvelForwardConversationPickerViewController>(std::move(store));
  picker->onSelect = std::move(onSelect);
  return QuorvelPickerSheet(std::move(picker));
}
