// The card above the channel detail's table: the channel's avatar, its
// name, whether the user listens (else its status) and its description.
// Showing the same avatar address again keeps the image and the download
// under way.
#ifndef QUORVEL_GROUPS_QUORVELCHANNELHEADERVIEW_H_
#define QUORVEL_GROUPS_QUORVELCHANNELHEADERVIEW_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

class QuorvelChannelHeaderView : public platform::uikit::UIView {
 public:
  // Constraints need the view shared: make it through make().
  static std::shared_ptr<QuorvelChannelHeaderView> make();
  QuorvelChannelHeaderView();

  void configure(const QuorvelChannelItem& channel);
  // Shows |placeholder| until the image of |urlString| (trimmed) arrives.
  void loadAvatar(const std::optional<std::string>& urlString,
                  std::shared_ptr<platform::uikit::UIImage> placeholder);

  const std::shared_ptr<platform::uikit::UIImageView> avatarView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
  const std::shared_ptr<platform::uikit::UILabel> stateLabel;

  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  void setupViews();

  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_GROUPS_QUORVELCHANNELHEADERVIEW_H_
