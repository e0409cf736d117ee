// One row of the member management list: the member's avatar, shown name
// and id, and a role badge; or the placeholder row of an empty list.
#ifndef QUORVEL_GROUPS_QUORVELGROUPMEMBERMANAGEMENTCELL_H_
#define QUORVEL_GROUPS_QUORVELGROUPMEMBERMANAGEMENTCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/Groups/PaddingLabel.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelGroupMemberManagementCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelGroupMemberManagementCell";

  QuorvelGroupMemberManagementCell(platform::uikit::UITableViewCellStyle style,
                                   std::string reuseIdentifier);

  void showEmptyState();
  // Shows the badge again and |placeholder| now; the image at |url| once it
  // arrives, unless the cell shows another address by then.
  void configureAvatar(const std::optional<std::string>& url,
                       std::shared_ptr<platform::uikit::UIImage> placeholder);
  // The badge's text and colours; the badge is as wide as its text needs,
  // at least 36.
  void setRole(const std::string& text, const platform::uikit::UIColor& color,
               const platform::uikit::UIColor& background);
  void prepareForReuse() override;
  void setSelected(bool selected, bool animated = false) override;

  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }

  const std::shared_ptr<platform::uikit::UIView> cardView;
  const std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  const std::shared_ptr<platform::uikit::UILabel> nameLabel;
  const std::shared_ptr<platform::uikit::UILabel> detailLabel;
  const std::shared_ptr<PaddingLabel> roleLabel;

 private:
  void setupViews();

  std::shared_ptr<platform::uikit::NSLayoutConstraint> roleWidth_;
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_GROUPS_QUORVELGROUPMEMBERMANAGEMENTCELL_H_
