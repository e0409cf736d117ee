/*
 * Shows one conversation as a list row: a round avatar beside a title and a one-line preview. The
 * constructor builds the views and constraints once; configure then fills them for a conversation,
 * and prepareForReuse empties them between uses. The avatar goes through avatar_, which reaches
 * the image view by three callbacks: one tells whether an image is showing, one puts up the
 * placeholder and one puts up a loaded image.
 */
#include "Quorvel/Conversation/QuorvelForwardConversationCell.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/QuorvelRowSeparator.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

namespace {

std::shared_ptr<UIView> MakeTextStack(const std::shared_ptr<UILabel>& title,
                                      const std::shared_ptr<UILabel>& preview) {
  auto stack = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{title, preview});
  stack->setAxis(UILayoutConstraintAxis::vertical);
  stack->setSpacing(3);
  stack->setAlignment(UIStackViewAlignment::fill);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Touches on the text pass the stack by and go to the row beneath.
  stack->setUserInteractionEnabled(false);
  return stack;
}

}  // namespace

// textStack and avatar_ are built from the labels and the image view, so the class must declare
// those three first: members are initialised in declaration order, whatever the order written
// here.
QuorvelForwardConversationCell::QuorvelForwardConversationCell(UITableViewCellStyle style,
                                                               std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarImageView(std::make_shared<UIImageView>()),
      titleLabel(std::make_shared<UILabel>()),
      previewLabel(std::make_shared<UILabel>()),
      textStack(MakeTextStack(titleLabel, previewLabel)),
      avatar_({
          [avatar = std::weak_ptr<UIImageView>(avatarImageView)] {
            auto view = avatar.lock();
            return view && view->image() != nullptr;
          },
          // loadAvatar sets the placeholder before each show.
          [this] { avatarImageView->setImage(placeholder_); },
          [avatar = std::weak_ptr<UIImageView>(avatarImageView)](
              const QuorvelRemoteImageLoader::Image& image) {
            // If the view is gone, the image is null or the rounding gives nothing, whatever is
            // showing stays.
            auto view = avatar.lock();
            if (!view || !image) return;
            if (auto round = Theme::circularImage(*image, kAvatarSide)) view->setImage(round);
          },
      }) {
  setBackgroundColor(UIColor::clear());
  contentView()->setBackgroundColor(UIColor::clear());

  avatarImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
  avatarImageView->setContentMode(UIViewContentMode::scaleAspectFill);
  // Half the side turns the square view into a circle, and the clipping below cuts a placeholder
  // that is not round to the same shape.
  avatarImageView->setCornerRadius(kAvatarSide / 2);
  avatarImageView->setClipsToBounds(true);

  titleLabel->setFont(Theme::semibold15());
  titleLabel->setTextColor(Theme::textPrimary());
  previewLabel->setFont(Theme::regular12());
  previewLabel->setTextColor(Theme::textSecondary());
  previewLabel->setNumberOfLines(1);

  UIView& content = *contentView();
  content.addSubview(avatarImageView);
  content.addSubview(textStack);
  NSLayoutConstraint::activateConstraints({
      avatarImageView->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
      avatarImageView->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      avatarImageView->widthAnchor().constraintEqualToConstant(kAvatarSide),
      avatarImageView->heightAnchor().constraintEqualToConstant(kAvatarSide),
      textStack->leadingAnchor().constraintEqualToAnchor(avatarImageView->trailingAnchor(), 12),
      textStack->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -16),
      textStack->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
  });
  // Added here and not in configure, since each call adds another line. The left inset of 72 is a
  // fixed number and does not follow kAvatarSide, while the text starts at 16 + kAvatarSide + 12.
  QuorvelAddRowSeparator(*this, 72, 16);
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
  placeholder_ = std::move(placeholder);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::keep);
}

// Resets the binding before the image is cleared, then blanks the text. placeholder_ and the
// accessibility values stay as they were until the next configure replaces them.
void QuorvelForwardConversationCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar_.reset();
  avatarImageView->setImage(nullptr);
  titleLabel->setText("");
  previewLabel->setText("");
}
