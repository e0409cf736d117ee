// One shortcut row of the contacts header: a tinted icon in a rounded
// square, a title, a one-line subtitle and a chevron. It dims at once while
// pressed.
#ifndef QUORVEL_CONTACTS_QUORVELCONTACTSACTIONBUTTON_H_
#define QUORVEL_CONTACTS_QUORVELCONTACTSACTIONBUTTON_H_

#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class QuorvelContactsActionButton : public platform::uikit::UIButton {
 public:
  static std::shared_ptr<QuorvelContactsActionButton> make();
  QuorvelContactsActionButton();

  void configure(const std::string& title, const std::string& subtitle,
                 std::shared_ptr<platform::uikit::UIImage> icon, platform::uikit::UIColor tint);
  void setSubtitle(const std::string& subtitle);

  const std::shared_ptr<platform::uikit::UIView>& iconContainer() const { return iconContainer_; }
  const std::shared_ptr<platform::uikit::UIImageView>& iconView() const { return iconView_; }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabelView() const {
    return titleLabelView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabelView() const {
    return subtitleLabelView_;
  }

  // The title and subtitle, what a person reads on the row.
  std::string displayedText() const override;

 protected:
  void stateDidChange() override;

 private:
  void setupViews();

  std::shared_ptr<platform::uikit::UIView> iconContainer_;
  std::shared_ptr<platform::uikit::UIImageView> iconView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabelView_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabelView_;
  std::shared_ptr<platform::uikit::UIImageView> disclosureView_;
};

#endif  // QUORVEL_CONTACTS_QUORVELCONTACTSACTIONBUTTON_H_
