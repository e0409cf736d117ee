// The toolkit's handle on the native widget that draws a view. It is never
// defined: outside the platform layer it can only be passed around, and the
// toolkit turns it back into its widget (native_widget_qt.h).
#ifndef PLATFORM_UIKIT_NATIVE_WIDGET_H_
#define PLATFORM_UIKIT_NATIVE_WIDGET_H_

namespace platform::uikit {

class NativeWidget;

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_NATIVE_WIDGET_H_
