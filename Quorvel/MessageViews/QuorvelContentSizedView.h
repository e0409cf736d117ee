// A plain view whose fitting size is what its content needs. The toolkit's
// constraint solver takes a view's size from its fitting size when its
// constraints leave it open, but does not derive it from the subviews'
// constraints; a capsule that is as wide as its text says so here.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELCONTENTSIZEDVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELCONTENTSIZEDVIEW_H_

#include <functional>

#include "platform/uikit/view.h"

class QuorvelContentSizedView : public platform::uikit::UIView {
 public:
  using Measure = std::function<platform::uikit::CGSize(platform::uikit::CGSize)>;

  void setMeasure(Measure measure) { measure_ = std::move(measure); }
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override {
    return measure_ ? measure_(size) : UIView::sizeThatFits(size);
  }

 private:
  Measure measure_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELCONTENTSIZEDVIEW_H_
