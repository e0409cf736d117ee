// How a page sheet is shown: at the bottom of the window, at the height of
// its selected detent (medium: half the window; large: all but the top 10
// points), with a grabber and rounded corners, over a dimmed window.
#ifndef PLATFORM_UIKIT_SHEET_PRESENTATION_CONTROLLER_H_
#define PLATFORM_UIKIT_SHEET_PRESENTATION_CONTROLLER_H_

#include <optional>
#include <vector>

namespace platform::uikit {

enum class UISheetDetent { medium, large };

struct UISheetPresentationController {
  std::vector<UISheetDetent> detents{UISheetDetent::large};
  // The detent shown; the first of detents when none.
  std::optional<UISheetDetent> selectedDetentIdentifier;
  bool prefersGrabberVisible = false;
  double preferredCornerRadius = 10;

  UISheetDetent shownDetent() const {
    if (selectedDetentIdentifier) return *selectedDetentIdentifier;
    return detents.empty() ? UISheetDetent::large : detents.front();
  }
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SHEET_PRESENTATION_CONTROLLER_H_
