// One friend of the contact picker: round avatar (the default one until the
// remote one arrives), name and user id; or, when there is nobody to list,
// the line that says so. An answer for an address the cell no longer shows
// is dropped.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELCONTACTPICKERCELL_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELCONTACTPICKERCELL_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"

class QuorvelContactPickerCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelContactPickerCell";

  QuorvelContactPickerCell(platform::uikit::UITableViewCellStyle style,
                           std::string reuseIdentifier);

  void configure(const QuorvelContactItem& contact);
  // The row shown when no contact is listed; it cannot be picked.
  void configurePlaceholder();
  // |url| trimmed; every call starts afresh.
  void loadAvatar(const std::optional<std::string>& url,
                  std::shared_ptr<platform::uikit::UIImage> placeholder);
  void prepareForReuse() override;

  const std::shared_ptr<platform::uikit::UIImageView> avatarImageView;
  const std::shared_ptr<platform::uikit::UILabel> titleLabel;
  const std::shared_ptr<platform::uikit::UILabel> subtitleLabel;
  const std::optional<std::string>& configuredAvatarURL() const { return avatar_.configuredURL(); }
  const std::shared_ptr<platform::http::HttpTask>& avatarTask() const { return avatar_.task(); }

 private:
  std::shared_ptr<platform::uikit::UIImage> placeholder_;
  // Last, so that it goes first: its load may still answer into the views.
  QuorvelRemoteImageBinding avatar_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELCONTACTPICKERCELL_H_
