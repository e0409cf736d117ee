// A schedule inside its message bubble: a calendar tile beside the title,
// the date with the time range, the place and the note, in the colours of
// the message's direction, read as one accessibility element. It takes no
// taps, and each configure overwrites everything it shows.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELSCHEDULEMESSAGEVIEW_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELSCHEDULEMESSAGEVIEW_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/MessageViews/QuorvelLateContentView.h"
#include "Quorvel/Model/QuorvelSchedule.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelScheduleMessageView : public QuorvelLateContentView {
 public:
  explicit QuorvelScheduleMessageView(platform::uikit::CGRect frame = {});

  void configure(const QuorvelSchedule& schedule, bool isOutgoing);

  // "M月d日  HH:mm" of the start in the device's time zone, followed by
  // " - " and the end's "HH:mm" when there is an end after the start; the
  // end's day is never shown. Both in milliseconds since 1970.
  static std::string scheduleDateText(int64_t startAt, std::optional<int64_t> endAt);

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  const std::shared_ptr<platform::uikit::UIView> iconContainerView;
  const std::shared_ptr<platform::uikit::UIImageView> iconImageView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> dateLabel;
  const std::shared_ptr<platform::uikit::UILabel> locationLabel;
  const std::shared_ptr<platform::uikit::UILabel> noteLabel;
  std::optional<std::string> configuredScheduleId;

 private:
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELSCHEDULEMESSAGEVIEW_H_
