/*
 * Fills a table row with a contact's avatar, name and id, or with a fixed text when there is no
 * contact. The avatar goes through avatar_, which calls back into the cell to show the placeholder
 * or the loaded image. As cells are reused, each configure method sets texts, picture and
 * interaction anew.
 */
#include "Quorvel/Conversation/Support/QuorvelContactPickerCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelPickerRowLayout.h"

using namespace platform::uikit;

// The callbacks use avatarImageView and placeholder_, so both must stay declared before avatar_.
// Loaded images arrive through a weak pointer and are ignored once the view is gone.
QuorvelContactPickerCell::QuorvelContactPickerCell(UITableViewCellStyle style,
                                                   std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarImageView(std::make_shared<UIImageView>()),
      titleLabel(std::make_shared<UILabel>()),
      subtitleLabel(std::make_shared<UILabel>()),
      avatar_({
          [avatar = std::weak_ptr<UIImageView>(avatarImageView)] {
            auto view = avatar.lock();
            return view && view->image() != nullptr;
          },
          // loadAvatar sets the placeholder before each show.
          [this] { avatarImageView->setImage(placeholder_); },
          [avatar = std::weak_ptr<UIImageView>(avatarImageView)](
              const QuorvelRemoteImageLoader::Image& image) {
            // A null image leaves the current picture, normally the placeholder, in place.
            if (auto view = avatar.lock(); view && image) view->setImage(image);
          },
      }) {
  setBackgroundColor(Theme::surface());

  titleLabel->setFont(Theme::semibold16());
  titleLabel->setTextColor(Theme::textPrimary());
  subtitleLabel->setFont(Theme::regular13());
  subtitleLabel->setTextColor(Theme::textSecondary());

  QuorvelLayOutPickerRow(*this, avatarImageView, QuorvelPickerTextStack(titleLabel, subtitleLabel));
}

void QuorvelContactPickerCell::configure(const QuorvelContactItem& contact) {
  std::shared_ptr<UIImage> fallback = Theme::defaultAvatarImage(contact.userId);
  avatarImageView->setImage(fallback);
  loadAvatar(contact.avatarURL, fallback);
  titleLabel->setText(contact.displayName);
  subtitleLabel->setText(contact.userId);
  // Undoes configurePlaceholder() on a reused cell.
  setUserInteractionEnabled(true);
}

void QuorvelContactPickerCell::configurePlaceholder() {
  // Reset comes before the clearing, so the row ends up without a picture.
  avatar_.reset();
  avatarImageView->setImage(nullptr);
  titleLabel->setText("暂无联系人");
  subtitleLabel->setText("添加好友后即可发送名片");
  setUserInteractionEnabled(false);
}

void QuorvelContactPickerCell::loadAvatar(const std::optional<std::string>& url,
                                          std::shared_ptr<UIImage> placeholder) {
  // Stored before show(), whose callback reads it; the other way round, the previous contact's
  // default avatar could appear.
  placeholder_ = std::move(placeholder);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::restart);
}

// Clears only the avatar; texts and interaction keep their old values until the next configure
// call.
void QuorvelContactPickerCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar_.reset();
  avatarImageView->setImage(nullptr);
}
