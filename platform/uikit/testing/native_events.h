// For the toolkit's test driver: what a person's pointer and keyboard do, as
// native events on the widgets that draw views, so disabled or hidden views
// do nothing, as on screen; the menu open over the window; and the toolkit
// started headless with its pending events run on demand. The app never
// calls these.
#ifndef PLATFORM_UIKIT_TESTING_NATIVE_EVENTS_H_
#define PLATFORM_UIKIT_TESTING_NATIVE_EVENTS_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/uikit/native_widget.h"
#include "platform/uikit/view.h"
#include "platform/uikit/window.h"

namespace platform::uikit::driving {

// Starts the toolkit on the offscreen platform unless the environment names
// another one.
void StartHeadlessToolkit();
// Runs the toolkit's pending events and posted events.
void ProcessNativeEvents();
// Resizes |window| as a person dragging its edge would.
void ResizeNativeWindow(UIWindow& window, double width, double height);
// Paints |window| now, as the toolkit paints a frame.
void PaintNativeWindow(UIWindow& window);
// Paints the part of |window| that |view| covers now, as the toolkit paints
// a frame in which only |view| changed (what lies beneath it included).
void PaintNativeWindowUnder(UIWindow& window, UIView& view);

// A press on |view|'s widget at |at| of the view (its middle when none), and
// the release unless |release| is false. Inside a view that scrolls its own
// content (a text view) the press lands on the widget that shows it.
void PressView(UIView& view, std::optional<CGPoint> at, bool release);
// The release of a press held on |view|, at its middle.
void ReleaseView(UIView& view);
// Ends a press held on |view| far outside it: the widget's own press ends
// without an action.
void AbandonPress(UIView& view);
// A press and a release that land on |window| at |point| of |view|; the
// window's own hit test picks the widget that takes them, so a view that takes
// no touches lets them through to what lies beneath.
void PressThroughWindow(UIWindow& window, UIView& view, CGPoint point);

// The widget under |point| of |view| (the middle of a table's row) and that
// point, in the widget's own and in screen coordinates, whole points.
struct PointerSpot {
  NativeWidget* widget = nullptr;
  CGPoint local;
  CGPoint global;
};
PointerSpot SpotIn(UIView& view, CGPoint point);
// A press at |spot|; a release |dx| points to the right of it (left when
// negative), given to the widget that grabbed the pointer or to a menu that
// opened meanwhile; a right click there.
void PointerPress(const PointerSpot& spot);
void PointerRelease(const PointerSpot& spot, double dx = 0);
void RightClick(const PointerSpot& spot);

// Keys a person presses, with Shift or Ctrl held or not.
enum class Key { enter, keypadEnter, home, end, pageUp, pageDown };
struct KeyModifiers {
  bool shift = false;
  bool control = false;
};
// A press and release of |key| on the widget that has the keyboard in
// |window| (the window itself when none has), as the keyboard delivers it:
// a key the widget leaves goes on to the widgets around it.
void PressKey(UIWindow& window, Key key, KeyModifiers modifiers = {});
// An input method composing |text| at the caret of the text view or field
// that has the keyboard (not yet typed: nothing is committed).
void ComposeText(UIWindow& window, const std::string& text);
// |clicks| notches of a mouse wheel over the middle of |view| (positive:
// towards the end), delivered to the widget under the pointer there.
void TurnWheel(UIWindow& window, UIView& view, double clicks);

// An item of the menu open over the window, as a person reads it.
struct OpenMenuItem {
  std::string title;
  bool destructive = false;
  bool hasIcon = false;
  bool enabled = true;
  bool operator==(const OpenMenuItem&) const = default;
};
// The items of the menu open over the window, separators left out; empty
// when none is open.
std::vector<OpenMenuItem> OpenMenuItems();
// A click on the open menu's enabled item |title|; false when there is none.
bool ClickOpenMenuItem(const std::string& title);
// Escape on the open menu, if there is one.
void EscapeOpenMenu();

}  // namespace platform::uikit::driving

#endif  // PLATFORM_UIKIT_TESTING_NATIVE_EVENTS_H_
