// The row between messages of different days, and the "未读消息" marker above
// the first unread message: a small centred pill with a text. Every
// configuration sets look and identifier anew, so a reused marker row turns
// back into a plain day row.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELDATESEPARATORCELL_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELDATESEPARATORCELL_H_

#include <memory>
#include <string>

#include "Quorvel/MessageViews/QuorvelContentSizedView.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelDateSeparatorCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelDateSeparatorCell";
  static constexpr char kUnreadMarkerText[] = "未读消息";
  // The row's fixed height in the message list.
  static constexpr double kRowHeight = 34;

  explicit QuorvelDateSeparatorCell(platform::uikit::UITableViewCellStyle style =
                                        platform::uikit::UITableViewCellStyle::defaultStyle,
                                    std::string reuseIdentifier = kReuseIdentifier);

  // A day label ("今天", "昨天", a date), or the unread marker's text.
  void configureUnreadMarker(const std::string& text);

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  const std::shared_ptr<QuorvelContentSizedView> pillView;
  const std::shared_ptr<platform::uikit::UILabel> pillLabel;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELDATESEPARATORCELL_H_
