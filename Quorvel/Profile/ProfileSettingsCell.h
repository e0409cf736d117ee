// One row of the settings page: a tinted icon on a soft square, a title and
// a one-line subtitle, and at the end an optional status pill and a chevron.
// Made anew for every row.
#ifndef QUORVEL_PROFILE_PROFILESETTINGSCELL_H_
#define QUORVEL_PROFILE_PROFILESETTINGSCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

// A label whose text sits 8 points in from either side.
class PaddingLabel : public platform::uikit::UIView {
 public:
  static constexpr double kHorizontalPadding = 8;

  PaddingLabel();
  const std::shared_ptr<platform::uikit::UILabel>& label() const { return label_; }
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
  void layoutSubviews() override;
  std::string displayedText() const override { return label_->text(); }

 private:
  std::shared_ptr<platform::uikit::UILabel> label_;
};

class ProfileSettingsCell : public platform::uikit::UITableViewCell {
 public:
  ProfileSettingsCell();

  void configure(std::shared_ptr<platform::uikit::UIImage> icon, const std::string& title,
                 const std::string& subtitle, const std::optional<std::string>& status,
                 bool showsChevron);
  // Whether |status| is drawn as the green pill of a state that is on or done.
  static bool isPositiveStatus(const std::string& status);

  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<PaddingLabel>& statusLabel() const { return statusLabel_; }
  const std::shared_ptr<platform::uikit::UIImageView>& chevronImageView() const {
    return chevronImageView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& iconImageView() const {
    return iconImageView_;
  }

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
  void layoutSubviews() override;
  std::string displayedText() const override;

 private:
  std::shared_ptr<platform::uikit::UIView> cardView_;
  std::shared_ptr<platform::uikit::UIView> iconBackgroundView_;
  std::shared_ptr<platform::uikit::UIImageView> iconImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<PaddingLabel> statusLabel_;
  std::shared_ptr<platform::uikit::UIImageView> chevronImageView_;
};

#endif  // QUORVEL_PROFILE_PROFILESETTINGSCELL_H_
