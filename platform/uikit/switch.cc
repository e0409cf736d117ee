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
}  // namespace

UISwitch::UISwitch() : UIControl(MakeBox(this)) {
  box_ = static_cast<QCheckBox*>(nativeWidget());
  QObject::connect(box_, &QCheckBox::clicked, box_, [this](bool checked) {
    on_ = checked;
    setAccessibilityValue(on_ ? "1" : "0");
    sendActionsForControlEvents(UIControlEventValueChanged);
  });
  setAccessibilityValue("0");
}

void UISwitch::setOn(bool on, bool) {
  on_ = on;
  box_->setChecked(on);
  setAccessibilityValue(on_ ? "1" : "0");
}

void UISwitch::toggle() {
  if (!isEnabled()) return;
  setOn(!on_);
  sendActionsForControlEvents(UIControlEventValueChanged);
}

}  // namespace platform::uikit
