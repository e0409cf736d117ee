// The profile tab's other cards: the hero card with the user's avatar,
// name, id and mobile number; a shortcut row with its icon, title, subtitle
// and chevron; and the logout row. Each is made anew for every row the table
// asks for and is as high as its card.
#ifndef QUORVEL_PROFILE_PROFILETABCELLS_H_
#define QUORVEL_PROFILE_PROFILETABCELLS_H_

#include <memory>
#include <string>

#include "Quorvel/Profile/ProfileCardCell.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class ProfileHeroCell : public ProfileCardCell {
 public:
  static constexpr double kHeight = 88;
  static constexpr double kAvatarSide = 60;

  ProfileHeroCell();
  // An empty |mobileLine| hides that line; |signedIn| shows the edit badge
  // and makes the card selectable.
  void configure(const std::shared_ptr<platform::uikit::UIImage>& avatar, const std::string& name,
                 const std::string& idLine, const std::string& mobileLine, bool signedIn);

  const std::shared_ptr<platform::uikit::UIImageView>& avatarImageView() const {
    return avatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& idLabel() const { return idLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& mobileLabel() const { return mobileLabel_; }
  const std::shared_ptr<platform::uikit::UIView>& editBackgroundView() const {
    return editBackgroundView_;
  }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIView> avatarRingView_;
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView_;
  std::shared_ptr<platform::uikit::UILabel> nameLabel_;
  std::shared_ptr<platform::uikit::UILabel> idLabel_;
  std::shared_ptr<platform::uikit::UILabel> mobileLabel_;
  std::shared_ptr<platform::uikit::UIView> editBackgroundView_;
  std::shared_ptr<platform::uikit::UIImageView> editIconImageView_;
};

class ProfileActionCell : public ProfileCardCell {
 public:
  static constexpr double kHeight = 60;

  ProfileActionCell();
  // |icon| is drawn as a template in the accent colour.
  void configure(const std::shared_ptr<platform::uikit::UIImage>& icon, const std::string& title,
                 const std::string& subtitle, bool showsSeparator);

  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UIView>& separatorView() const { return separatorView_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIView> iconBackgroundView_;
  std::shared_ptr<platform::uikit::UIImageView> iconImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UIView> separatorView_;
  std::shared_ptr<platform::uikit::UIImageView> chevronImageView_;
};

class ProfileLogoutCell : public ProfileCardCell {
 public:
  static constexpr double kHeight = 48;

  ProfileLogoutCell();

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIImageView> iconImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
};

#endif  // QUORVEL_PROFILE_PROFILETABCELLS_H_
