// One row of the contacts tab: a round avatar (loaded from its address,
// the default avatar until then), an optional story ring and presence dot,
// the name with an optional verified badge, one line under it and a small
// icon telling the row's kind. The screen fills the texts and flags per
// row; the cell owns its look, the avatar's load with its stale-answer rule
// and the reset on reuse.
#ifndef QUORVEL_CONTACTS_QUORVELCONTACTCELL_H_
#define QUORVEL_CONTACTS_QUORVELCONTACTCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "platform/uikit/gradient_layer.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/shape_layer.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelContactCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelContactCell";

  QuorvelContactCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  // |url| trimmed; the same address again keeps what is shown or loading.
  void configureAvatar(const std::optional<std::string>& url,
                       std::shared_ptr<platform::uikit::UIImage> placeholder);
  void applyStoryRing(bool hasStories, bool hasUnviewedStories);

  // Lays the texts out again once the screen has shown or hidden the
  // subtitle or the badge: stacks place their views only when resized.
  void relayoutTexts();
  // Room kept free at the trailing edge, as a letter index takes it.
  void setTrailingInset(double inset);

  void layoutSubviews() override;
  void prepareForReuse() override;
  void setSelected(bool selected, bool animated = false) override;

  const std::shared_ptr<platform::uikit::UIView>& cardView() const { return cardView_; }
  const std::shared_ptr<platform::uikit::UIView>& storyRingView() const { return storyRingView_; }
  const std::shared_ptr<platform::uikit::CAGradientLayer>& storyGradientLayer() const {
    return storyGradientLayer_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& avatarImageView() const {
    return avatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<platform::uikit::UIImageView>& verifiedBadgeImageView() const {
    return verifiedBadgeImageView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& typeIconImageView() const {
    return typeIconImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UIView>& presenceDotView() const {
    return presenceDotView_;
  }
  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  std::shared_ptr<platform::uikit::UIView> cardView_;
  std::shared_ptr<platform::uikit::UIView> storyRingView_;
  // The unviewed-stories ring: a gradient shown through a 3-point ring.
  std::shared_ptr<platform::uikit::CAGradientLayer> storyGradientLayer_;
  std::shared_ptr<platform::uikit::CAShapeLayer> storyGradientMask_;
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView_;
  std::shared_ptr<platform::uikit::UILabel> nameLabel_;
  std::shared_ptr<platform::uikit::UIImageView> verifiedBadgeImageView_;
  std::shared_ptr<platform::uikit::UIImageView> typeIconImageView_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UIView> presenceDotView_;
  std::shared_ptr<platform::uikit::UIView> nameRow_;
  std::shared_ptr<platform::uikit::UIView> textStack_;
  platform::uikit::Constraint typeIconTrailing_;
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  // Last, so that it goes first: its load may still answer into the views.
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_CONTACTS_QUORVELCONTACTCELL_H_
