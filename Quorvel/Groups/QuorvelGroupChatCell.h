// One row of the group list: the group's avatar, its name, the last
// message and the unread badge, on a full-width card.
#ifndef QUORVEL_GROUPS_QUORVELGROUPCHATCELL_H_
#define QUORVEL_GROUPS_QUORVELGROUPCHATCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelGroupChatCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelGroupChatCell";

  QuorvelGroupChatCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  // |title| is the display title; the item gives the rest.
  void configure(const QuorvelConversationItem& item, const std::string& title);
  // Shows |placeholder| now and the image at |url| once it arrives, unless
  // the cell shows another address by then.
  void setAvatar(const std::optional<std::string>& url,
                 std::shared_ptr<platform::uikit::UIImage> placeholder);
  void prepareForReuse() override;
  void setSelected(bool selected, bool animated = false) override;

  // "99+" from 100 on.
  static std::string unreadBadgeText(int64_t unreadCount);

  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }

  const std::shared_ptr<platform::uikit::UIView> cardView;
  const std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
  const std::shared_ptr<platform::uikit::UILabel> unreadLabel;

 private:
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_GROUPS_QUORVELGROUPCHATCELL_H_
