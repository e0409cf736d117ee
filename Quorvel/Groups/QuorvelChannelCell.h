// One row of the channel list: avatar, name (the id when it has none),
// whether the user listens, and the description (else the status in
// words). Shown again with the same avatar address, it keeps the image and
// its download; reused, it drops both.
#ifndef QUORVEL_GROUPS_QUORVELCHANNELCELL_H_
#define QUORVEL_GROUPS_QUORVELCHANNELCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelChannelCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelChannelCell";

  QuorvelChannelCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  void configure(const QuorvelChannelItem& channel);
  void loadAvatar(const std::optional<std::string>& urlString,
                  std::shared_ptr<platform::uikit::UIImage> placeholder);
  void prepareForReuse() override;

  const std::shared_ptr<platform::uikit::UIView> cardView;
  const std::shared_ptr<platform::uikit::UIImageView> avatarView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
  const std::shared_ptr<platform::uikit::UILabel> stateLabel;
  const std::shared_ptr<platform::uikit::UIImageView> chevronImageView;

  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  void setupViews();

  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_GROUPS_QUORVELCHANNELCELL_H_
