// The call record of a call or ongoing multi-party call message: a capsule
// centred in the row with the call symbol, the call's text and its time, in
// the call colour. Up to 213 points wide; a long text shrinks to 72 % and is
// then clipped, while the time always shows whole.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELCALLMESSAGEVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELCALLMESSAGEVIEW_H_

#include <memory>
#include <string>

#include "Quorvel/MessageViews/QuorvelContentSizedView.h"
#include "Quorvel/MessageViews/QuorvelLateContentView.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelCallMessageView : public QuorvelLateContentView {
 public:
  static constexpr double kHeight = 49;
  static constexpr double kMaximumPillWidth = 213;
  static constexpr double kMinimumTextScale = 0.72;

  explicit QuorvelCallMessageView(platform::uikit::CGRect frame = {});

  // Fills the pill: "person.3.fill" for an ongoing multi-party call,
  // "phone.fill" for the others.
  void configure(const std::string& title, const std::string& subtitle, const std::string& timeText,
                 const std::string& symbolName);
  // Sets the time and announces the pill's text with it.
  void applyTimestamp(const std::string& timeText);

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
  void layoutSubviews() override;

  const std::shared_ptr<QuorvelContentSizedView> pillView;
  const std::shared_ptr<platform::uikit::UIStackView> contentStack;
  const std::shared_ptr<platform::uikit::UIImageView> iconView;
  const std::shared_ptr<platform::uikit::UILabel> messageLabel;
  const std::shared_ptr<platform::uikit::UILabel> timestampLabel;
  std::shared_ptr<platform::uikit::NSLayoutConstraint> pillCenterXConstraint;

 protected:
  void didMoveToSuperview() override;

 private:
  // The widths the time and the text get: the time whole, the text shrunk
  // toward 72 % to fit what is left of the widest pill.
  void fitTexts();

  std::shared_ptr<platform::uikit::NSLayoutConstraint> heightConstraint_;
  std::shared_ptr<platform::uikit::NSLayoutConstraint> timestampWidth_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELCALLMESSAGEVIEW_H_
