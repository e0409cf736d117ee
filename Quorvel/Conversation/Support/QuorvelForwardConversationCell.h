// One conversation of the forward picker: its round avatar (the default one
// until the remote one arrives), its title and its last message's line. The
// cell keeps the avatar it shows when given the same address again, and
// drops an answer for an address it no longer shows.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELFORWARDCONVERSATIONCELL_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELFORWARDCONVERSATIONCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelForwardConversationCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelForwardConversationCell";

  QuorvelForwardConversationCell(platform::uikit::UITableViewCellStyle style,
                                 std::string reuseIdentifier);

  void configure(const QuorvelConversationItem& conversation);
  // |url| trimmed; the same address again keeps what is shown.
  void loadAvatar(const std::optional<std::string>& url,
                  std::shared_ptr<platform::uikit::UIImage> placeholder);
  void prepareForReuse() override;

  const std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> previewLabel;
  const std::shared_ptr<platform::uikit::UIView> textStack;
  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  // Last, so that it goes first: its load may still answer into the views.
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELFORWARDCONVERSATIONCELL_H_
