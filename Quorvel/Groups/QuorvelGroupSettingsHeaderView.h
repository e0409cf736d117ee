// The group settings screen's header card: the group's avatar, name, id and
// member count over three buttons (open the chat, manage members, the
// favourite mark).
#ifndef QUORVEL_GROUPS_QUORVELGROUPSETTINGSHEADERVIEW_H_
#define QUORVEL_GROUPS_QUORVELGROUPSETTINGSHEADERVIEW_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

class QuorvelGroupSettingsHeaderView : public platform::uikit::UIView {
 public:
  static std::shared_ptr<QuorvelGroupSettingsHeaderView> make();
  QuorvelGroupSettingsHeaderView();

  // Shows |placeholder| now and the image at |url| once it arrives, unless
  // the header shows another address by then.
  void setAvatar(const std::optional<std::string>& url,
                 std::shared_ptr<platform::uikit::UIImage> placeholder);
  void setFavourite(bool favourite);
  // The height the card needs at |size|'s width.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  std::function<void()> onOpenChat;
  std::function<void()> onManageMembers;
  std::function<void()> onToggleFavourite;

  const std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> identifierLabel;
  const std::shared_ptr<platform::uikit::UILabel> summaryLabel;
  const std::shared_ptr<platform::uikit::UIButton> openChatButton;
  const std::shared_ptr<platform::uikit::UIButton> membersButton;
  const std::shared_ptr<platform::uikit::UIButton> favouriteButton;

 private:
  void build();

  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_GROUPS_QUORVELGROUPSETTINGSHEADERVIEW_H_
