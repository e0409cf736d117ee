// The toolkit's own dialogs (the file dialog where the desktop offers none
// of its own) as windows of their own: sized to fit the screen the app's
// window is on and placed in its middle, rather than centred over the
// phone-sized app window that they are wider than.
#ifndef PLATFORM_UIKIT_DESKTOP_DIALOG_H_
#define PLATFORM_UIKIT_DESKTOP_DIALOG_H_

class QDialog;
class QWidget;

namespace platform::uikit {

// Shows |dialog|, made without a parent, modal to the app, on the screen of
// |near| (the primary screen when null).
void ShowAsOwnWindow(QDialog* dialog, QWidget* near);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_DESKTOP_DIALOG_H_
