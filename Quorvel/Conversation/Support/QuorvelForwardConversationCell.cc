/*
 * Fills a table row from a conversation and leaves its avatar to a QuorvelRemoteImageBinding,
 * which works on the image view through three callbacks. configure passes the address and a
 * default image to loadAvatar, which stores that image as the placeholder and then asks the
 * binding to show the address. prepareForReuse resets the binding and empties the views before the
 * row serves another conversation.
 */
#include "Quorvel/Conversation/Support/QuorvelForwardConversationCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelPickerRowLayout.h"

using namespace platform::uikit;

// Members are initialised in the order of their declaration, so the labels have to stay declared
// before textStack and the image view before avatar_, which use them here.
QuorvelForwardConversationCell::QuorvelForwardConversationCell(UITableViewCellStyle style,
                                                               std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarImageView(std::make_shared<UIImageView>()),
      titleLabel(std::make_shared<UILabel>()),
      previewLabel(std::make_shared<UILabel>()),
      textStack(QuorvelPickerTextStack(titleLabel, previewLabel)),
      avatar_({
          [avatar = std::weak_ptr<UIImageView>(avatarImageView)] {
            auto view = avatar.lock();
            return view && view->image() != nullptr;
          },
          // loadAvatar sets the placeholder before each show.
          [this] { avatarImageView->setImage(placeholder_); },
          [avatar = std::weak_ptr<UIImageView>(avatarImageView)](
              const QuorvelRemoteImageLoader::Image& image) {
            auto view = avatar.lock();
            // A missing image leaves the current one in place, and so does a failed rounding
            // below.
            if (!view || !image) return;
            if (auto round = Theme::circularImage(*image, kQuorvelPickerAvatarSide)) {
              view->setImage(round);
            }
          },
      }) {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());

  titleLabel->setFont(Theme::semibold15());
  titleLabel->setTextColor(Theme::textPrimary());
  previewLabel->setFont(Theme::regular12());
  previewLabel->setTextColor(Theme::textSecondary());
  previewLabel->setNumberOfLines(1);

  QuorvelLayOutPickerRow(*this, avatarImageView, textStack);
}

void QuorvelForwardConversationCell::configure(const QuorvelConversationItem& conversation) {
  loadAvatar(conversation.avatarURL, Theme::defaultAvatarImage(conversation.targetId));
  titleLabel->setText(conversation.title);
  // Only an empty line counts as no message: spaces are shown as they are.
  previewLabel->setText(conversation.preview.empty() ? "暂无消息" : conversation.preview);
  setAccessibilityIdentifier("forwardConversation." + conversation.id());
  setAccessibilityLabel(conversation.title);
  textStack->setNeedsLayout();
}

void QuorvelForwardConversationCell::loadAvatar(const std::optional<std::string>& url,
                                                std::shared_ptr<UIImage> placeholder) {
  // Stored before show, because the binding's placeholder callback reads this member; in the other
  // order it could put up the previous conversation's default.
  placeholder_ = std::move(placeholder);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::keep);
}

void QuorvelForwardConversationCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  // The binding starts over together with the image view, so that neither carries the last
  // conversation's avatar into the next one.
  avatar_.reset();
  avatarImageView->setImage(nullptr);
  titleLabel->setText("");
  previewLabel->setText("");
}
