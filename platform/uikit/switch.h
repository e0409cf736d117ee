// An on/off control; a person's toggle sends value-changed.
#ifndef PLATFORM_UIKIT_SWITCH_H_
#define PLATFORM_UIKIT_SWITCH_H_

#include "platform/uikit/control.h"

namespace platform::uikit {

class UISwitch : public UIControl {
 public:
  UISwitch();
  bool isOn() const { return on_; }
  // In code: sends nothing.
  void setOn(bool on, bool animated = false);
  // As a person's toggle: flips and sends value-changed.
  void toggle();
  // The track's colour while on; green unless set.
  const UIColor& onTintColor() const { return on_tint_; }
  void setOnTintColor(UIColor color);
  CGSize sizeThatFits(CGSize) const override { return {51, 31}; }
  std::string displayedText() const override { return on_ ? "1" : "0"; }

 private:
  bool on_ = false;
  UIColor on_tint_ = UIColor::fromHex(0x34C759);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SWITCH_H_
