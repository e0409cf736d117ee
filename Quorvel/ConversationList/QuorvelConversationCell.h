// One row of the conversation list: the avatar with its presence dot, the
// title, a one-line preview (draft, typing notice or last message), the day
// of the last activity, the pinned and silent marks and the unread badge.
// The screen hands it everything it shows; the cell reads no store.
#ifndef QUORVEL_CONVERSATIONLIST_QUORVELCONVERSATIONCELL_H_
#define QUORVEL_CONVERSATIONLIST_QUORVELCONVERSATIONCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelConversationCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelConversationCell";

  QuorvelConversationCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  // |online| is none when the peer's state is not known.
  void configure(const QuorvelConversationItem& item, const std::string& title,
                 std::optional<bool> online, bool typing);
  // The same trimmed address again keeps the image shown (or loading).
  void loadAvatar(const std::optional<std::string>& url,
                  std::shared_ptr<platform::uikit::UIImage> placeholder);

  // "99+" from 100; negative counts read as 0.
  static std::string unreadBadgeText(int64_t unreadCount);

  void prepareForReuse() override;
  void setSelected(bool selected, bool animated = false) override;

  const std::shared_ptr<platform::uikit::UIImageView>& avatarImageView() const {
    return avatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UIView>& presenceDotView() const {
    return presenceDotView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& previewLabel() const { return previewLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& unreadLabel() const { return unreadLabel_; }
  const std::shared_ptr<platform::uikit::UIStackView>& statusStack() const { return statusStack_; }
  const std::shared_ptr<platform::uikit::UIImageView>& topImageView() const {
    return topImageView_;
  }
  const std::shared_ptr<platform::uikit::UIImageView>& silentImageView() const {
    return silentImageView_;
  }
  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  void relayout();

  std::shared_ptr<platform::uikit::UIView> cardView_;
  std::shared_ptr<platform::uikit::UIView> avatarContainerView_;
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView_;
  std::shared_ptr<platform::uikit::UIView> presenceDotView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> previewLabel_;
  std::shared_ptr<platform::uikit::UILabel> dateLabel_;
  std::shared_ptr<platform::uikit::UILabel> unreadLabel_;
  std::shared_ptr<platform::uikit::UIStackView> statusStack_;
  std::shared_ptr<platform::uikit::UIImageView> topImageView_;
  std::shared_ptr<platform::uikit::UIImageView> silentImageView_;
  std::shared_ptr<platform::uikit::UIStackView> textStack_;
  std::shared_ptr<platform::uikit::UIStackView> metaStack_;
  std::shared_ptr<platform::uikit::UIStackView> rowStack_;
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  // Last, so that it goes first: its load may still answer into the views.
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_CONVERSATIONLIST_QUORVELCONVERSATIONCELL_H_
