// One match of the message search: the sender's default avatar, name and
// send time over the message's text (or what stands for it), with a
// chevron. It keeps nothing between configurations: no remote avatar is
// loaded, so there is nothing to cancel on reuse.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELMESSAGESEARCHRESULTCELL_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELMESSAGESEARCHRESULTCELL_H_

#include <memory>
#include <string>

#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelMessageSearchResultCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelMessageSearchResultCell";

  QuorvelMessageSearchResultCell(platform::uikit::UITableViewCellStyle style,
                                 std::string reuseIdentifier);

  void configure(const QuorvelDisplayMessage& message);

  // The text shown for |message|: its text trimmed, else its content title,
  // else its kind's title.
  static std::string messageText(const QuorvelDisplayMessage& message);

  // The card is the row's background; the toolkit sizes a row by the
  // constraints of its content view's own subviews, so the texts and
  // images lie on the card inside the content view.
  const std::shared_ptr<platform::uikit::UIView> cardView;
  const std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  const std::shared_ptr<platform::uikit::UILabel> senderLabel;
  const std::shared_ptr<platform::uikit::UILabel> timeLabel;
  const std::shared_ptr<platform::uikit::UILabel> messageLabel;
  const std::shared_ptr<platform::uikit::UIImageView> chevronImageView;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELMESSAGESEARCHRESULTCELL_H_
