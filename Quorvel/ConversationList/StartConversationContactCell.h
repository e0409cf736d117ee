// One contact of the start-conversation list: the round avatar (the default
// avatar until its address answers), the name over the user id, and the
// presence dot at the row's end. A new configuration always restarts the
// avatar's load; an answer for an address no longer configured is dropped.
#ifndef QUORVEL_CONVERSATIONLIST_STARTCONVERSATIONCONTACTCELL_H_
#define QUORVEL_CONVERSATIONLIST_STARTCONVERSATIONCONTACTCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class StartConversationContactCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "StartConversationContactCell";

  StartConversationContactCell(platform::uikit::UITableViewCellStyle style,
                               std::string reuseIdentifier);

  // |online| is none when the state is not known.
  void configure(const QuorvelContactItem& contact, std::optional<bool> online);

  void prepareForReuse() override;

  const std::shared_ptr<platform::uikit::UIImageView>& avatarImageView() const {
    return avatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UIView>& presenceDotView() const {
    return presenceDotView_;
  }
  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UIView> presenceDotView_;
  std::shared_ptr<platform::uikit::UIView> textStack_;
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  // Last, so that it goes first: its load may still answer into the views.
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_CONVERSATIONLIST_STARTCONVERSATIONCONTACTCELL_H_
