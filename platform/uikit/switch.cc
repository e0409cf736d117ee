#include "platform/uikit/switch.h"

#include <QCheckBox>
#include <algorithm>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {
// A check box to the desktop's accessibility, drawn as a switch: a capsule
// track, coloured while on, and a white knob at its right end while on, at
// its left while off. The whole switch takes the press.
class SwitchBox : public Hosted<QCheckBox> {
 public:
  using Hosted<QCheckBox>::Hosted;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void paintEvent(QPaintEvent*) override {
    auto* control = static_cast<UISwitch*>(hostedView());
    if (control == nullptr) return;
    PaintViewBackground(*control, *this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!control->isEnabled()) p.setOpacity(0.5);
    // The platform's size, within the frame: smaller frames scale it down.
    const double scale = std::min({1.0, width() / 51.0, height() / 31.0});
    const QRectF track(0, (height() - 31 * scale) / 2, 51 * scale, 31 * scale);
    const double r = track.height() / 2;
    const bool dark = IsDarkAppearance();
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? ToQColor(control->onTintColor())
                           : (dark ? QColor(0x39, 0x39, 0x3D) : QColor(0xE9, 0xE9, 0xEA)));
    p.drawRoundedRect(track, r, r);
    const double knob = track.height() - 4 * scale;
    const double x = isChecked() ? track.right() - 2 * scale - knob : track.left() + 2 * scale;
    const QRectF circle(x, track.top() + 2 * scale, knob, knob);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(circle.translated(0, 1.5 * scale));
    p.setBrush(Qt::white);
    p.drawEllipse(circle);
  }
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

void UISwitch::setOnTintColor(UIColor color) {
  on_tint_ = std::move(color);
  NativeBox(this)->update();
}

void UISwitch::toggle() {
  if (!isEnabled()) return;
  setOn(!on_);
  sendActionsForControlEvents(UIControlEventValueChanged);
}

}  // namespace platform::uikit
