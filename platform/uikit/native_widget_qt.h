// Inside the platform layer only: a view's native handle is its Qt widget.
#ifndef PLATFORM_UIKIT_NATIVE_WIDGET_QT_H_
#define PLATFORM_UIKIT_NATIVE_WIDGET_QT_H_

#include <QWidget>

#include "platform/uikit/native_widget.h"

namespace platform::uikit {

inline NativeWidget* ToNative(QWidget* widget) { return reinterpret_cast<NativeWidget*>(widget); }
inline QWidget* ToQWidget(NativeWidget* widget) { return reinterpret_cast<QWidget*>(widget); }
inline const QWidget* ToQWidget(const NativeWidget* widget) {
  return reinterpret_cast<const QWidget*>(widget);
}
// The widget of a kind the caller knows it to be.
template <typename W>
W* NativeAs(NativeWidget* widget) {
  return static_cast<W*>(ToQWidget(widget));
}

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_NATIVE_WIDGET_QT_H_
