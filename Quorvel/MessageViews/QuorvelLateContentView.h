// A view built in its constructor whose top subview joins it only once the
// view is shared: the constraints that tie that subview to the view belong
// to the view, and a view that is still being made cannot take them. The
// subview and its constraints wait for the first move to a superview,
// layout or attachContent.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELLATECONTENTVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELLATECONTENTVIEW_H_

#include <memory>
#include <vector>

#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/view.h"

class QuorvelLateContentView : public platform::uikit::UIView {
 public:
  void layoutSubviews() override;

 protected:
  void setLateContent(std::shared_ptr<platform::uikit::UIView> content,
                      std::vector<platform::uikit::Constraint> constraints);
  // Adds the content now if it is not in place yet and the view is shared.
  void attachContent();
  void didMoveToSuperview() override;

 private:
  std::shared_ptr<platform::uikit::UIView> content_;
  std::vector<platform::uikit::Constraint> constraints_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELLATECONTENTVIEW_H_
