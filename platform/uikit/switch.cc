#include "platform/uikit/switch.h"

#include <QCheckBox>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {
// The whole switch takes the press, not only the box drawn in it.
class SwitchBox : public Hosted<QCheckBox> {
 public:
  using Hosted<QCheckBox>::Hosted;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QCheckBox* MakeBox(UIView* view) {
  EnsureToolkit();
  return new SwitchBox(view);
}
// The widget that draws the view.
QCheckBox* NativeBox(const UIView* view) { return NativeAs<QCheckBox>(view->nativeWidget()); }

}  // namespace

UISwitch::UISwitch() : UIControl(ToNative(MakeBox(this))) {
  QObject::connect(NativeBox(this), &QCheckBox::clicked, NativeBox(this), [this](bool checked) {
    on_ = checked;
    setAccessibilityValue(on_ ? "1" : "0");
    sendActionsForControlEvents(UIControlEventValueChanged);
  });
  setAccessibilityValue("0");
}

void UISwitch::setOn(bool on, bool) {
  on_ = on;
  NativeBox(this)->setChecked(on);
  setAccessibilityValue(on_ ? "1" : "0");
}

void UISwitch::toggle() {
  if (!isEnabled()) return;
  setOn(!on_);
  sendActionsForControlEvents(UIControlEventValueChanged);
}

}  // namespace platform::uikit
