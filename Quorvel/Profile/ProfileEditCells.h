// The rows of the profile editing screen: the avatar row (the avatar, a
// subtitle, and while an upload runs a spinner in place of the chevron), the
// nickname row that carries the screen's one text field, and the account
// card with the id and mobile number.
#ifndef QUORVEL_PROFILE_PROFILEEDITCELLS_H_
#define QUORVEL_PROFILE_PROFILEEDITCELLS_H_

#include <memory>
#include <string>

#include "Quorvel/Profile/ProfileCardCell.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_field.h"

class ProfileEditAvatarCell : public ProfileCardCell {
 public:
  static constexpr double kAvatarSide = 64;

  ProfileEditAvatarCell();
  void configure(const std::shared_ptr<platform::uikit::UIImage>& image, bool uploading);

  const std::shared_ptr<platform::uikit::UIImageView>& avatarImageView() const {
    return avatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UIActivityIndicatorView>& activityIndicator() const {
    return activityIndicator_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& chevronImageView() const {
    return chevronImageView_;
  }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UIImageView> chevronImageView_;
  std::shared_ptr<platform::uikit::UIActivityIndicatorView> activityIndicator_;
};

class ProfileEditFieldCell : public ProfileCardCell {
 public:
  ProfileEditFieldCell();
  // Moves |field| into this cell unless it is here already; the field keeps
  // its text and editing state.
  void configure(const std::shared_ptr<platform::uikit::UITextField>& field);

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UITextField> configuredField_;
};

class ProfileEditAccountCell : public ProfileCardCell {
 public:
  ProfileEditAccountCell();
  void configure(const std::string& userId, const std::string& mobile);

  const std::shared_ptr<platform::uikit::UILabel>& userIdValueLabel() const {
    return userIdValueLabel_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& mobileValueLabel() const {
    return mobileValueLabel_;
  }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UILabel> userIdTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> userIdValueLabel_;
  std::shared_ptr<platform::uikit::UILabel> mobileTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> mobileValueLabel_;
};

#endif  // QUORVEL_PROFILE_PROFILEEDITCELLS_H_
