// A row of segments of which one (or none: -1) is selected; a person's choice
// sends value-changed.
#ifndef PLATFORM_UIKIT_SEGMENTED_CONTROL_H_
#define PLATFORM_UIKIT_SEGMENTED_CONTROL_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/button.h"
#include "platform/uikit/control.h"

namespace platform::uikit {

class UISegmentedControl : public UIControl {
 public:
  explicit UISegmentedControl(std::vector<std::string> titles = {});

  size_t numberOfSegments() const { return segments_.size(); }
  std::string titleForSegment(size_t index) const;
  void insertSegment(std::string title, size_t index);
  int selectedSegmentIndex() const { return selected_; }
  // In code: sends nothing.
  void setSelectedSegmentIndex(int index);
  // As a person's tap on a segment.
  void selectSegment(int index);
  // The selected segment's fill: white (dark grey in the dark) unless set.
  void setSelectedSegmentTintColor(UIColor color);
  // The titles' colour in |state| (normal or selected): the label colour
  // unless set.
  void setTitleTextColor(UIColor color, unsigned state);
  // The segment buttons, identified "segment." + title.
  const std::vector<std::shared_ptr<UIButton>>& segmentButtons() const { return segments_; }

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 32}; }

 protected:
  void stateDidChange() override;

 private:
  void refresh();
  std::vector<std::shared_ptr<UIButton>> segments_;
  int selected_ = -1;
  UIColor selected_tint_ = UIColor::dynamic(UIColor::white(), UIColor::fromHex(0x636366));
  UIColor title_color_ = UIColor::label();
  UIColor selected_title_color_ = UIColor::label();
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_SEGMENTED_CONTROL_H_
