// The composer's bar while a voice message is recorded: a still waveform, a
// capsule with a red dot and the elapsed time, and buttons to cancel, pause
// or resume, and send. It records nothing itself: the buttons call the
// actions its owner installs, and the owner pushes the time and the paused
// state in through update.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELVOICERECORDINGVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELVOICERECORDINGVIEW_H_

#include <functional>
#include <memory>

#include "Quorvel/MessageViews/QuorvelContentSizedView.h"
#include "Quorvel/MessageViews/QuorvelLateContentView.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelVoiceRecordingView : public QuorvelLateContentView {
 public:
  explicit QuorvelVoiceRecordingView(platform::uikit::CGRect frame = {});

  // "00:00:00"-style elapsed time; the pause button offers to resume while
  // paused.
  void update(bool paused, double seconds);

  // The buttons' actions: each calls its action when one is set.
  void cancelTapped();
  void pauseTapped();
  void sendTapped();

  // As tall as its content: 10 above, the tallest waveform bar, the capsule
  // and the buttons with 6 between them, 10 below.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  std::function<void()> onCancel;
  std::function<void()> onTogglePause;
  std::function<void()> onSend;
  const std::shared_ptr<platform::uikit::UIStackView> waveformStack;
  const std::shared_ptr<platform::uikit::UIView> recordingDotView;
  const std::shared_ptr<platform::uikit::UILabel> durationLabel;
  const std::shared_ptr<QuorvelContentSizedView> durationCapsuleView;
  const std::shared_ptr<platform::uikit::UIButton> cancelButton;
  const std::shared_ptr<platform::uikit::UIButton> pauseButton;
  const std::shared_ptr<platform::uikit::UIButton> sendButton;

 private:
  std::shared_ptr<platform::uikit::UIStackView> outerStack_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELVOICERECORDINGVIEW_H_
