// The three row cells of the friend detail screen: the profile (avatar,
// name, verified badge, id line), an information row (a status dot or an
// icon, title and subtitle) and an action row (icon, title in the action's
// tint, subtitle). Each is a card on the row; the screen fills them.
#ifndef QUORVEL_CONTACTS_FRIENDDETAILCELLS_H_
#define QUORVEL_CONTACTS_FRIENDDETAILCELLS_H_

#include <memory>
#include <string>

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class FriendDetailProfileCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "FriendDetailProfileCell";
  FriendDetailProfileCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  std::shared_ptr<platform::uikit::UIView> cardView;
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  std::shared_ptr<platform::uikit::UILabel> nameLabel;
  std::shared_ptr<platform::uikit::UIImageView> verifiedImageView;
  std::shared_ptr<platform::uikit::UILabel> idLabel;
};

class FriendDetailInfoCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "FriendDetailInfoCell";
  FriendDetailInfoCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  std::shared_ptr<platform::uikit::UIView> cardView;
  std::shared_ptr<platform::uikit::UIView> iconContainerView;
  std::shared_ptr<platform::uikit::UIView> statusDotView;
  std::shared_ptr<platform::uikit::UIImageView> iconImageView;
  std::shared_ptr<platform::uikit::UILabel> titleLabel;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
};

class FriendDetailActionCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "FriendDetailActionCell";
  FriendDetailActionCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  void setSelected(bool selected, bool animated = false) override;

  std::shared_ptr<platform::uikit::UIView> cardView;
  std::shared_ptr<platform::uikit::UIView> iconContainerView;
  std::shared_ptr<platform::uikit::UIImageView> iconImageView;
  std::shared_ptr<platform::uikit::UILabel> titleLabel;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
};

#endif  // QUORVEL_CONTACTS_FRIENDDETAILCELLS_H_
