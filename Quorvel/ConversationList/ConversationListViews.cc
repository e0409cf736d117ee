/*
 * Builds and styles the small pieces that rows and screens of the first tab share, and reads from
 * the session store what a person's row needs. Nothing here keeps state of its own: the functions
 * work on the views, names and store they are handed. A row is styled once with StyleRowViews and
 * StylePresenceDot; after that, ConversationListOnlineState supplies the value that ShowPresence
 * draws.
 */
#include "Quorvel/ConversationList/ConversationListViews.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

using namespace platform::uikit;

UIButtonConfiguration FilledButtonLook(const std::string& title, const UIColor& background,
                                       const UIColor& foreground) {
  UIButtonConfiguration look = UIButtonConfiguration::filledButtonConfiguration();
  look.title = title;
  look.baseBackgroundColor = background;
  look.baseForegroundColor = foreground;
  look.cornerStyle = UIButtonConfiguration::CornerStyle::large;
  look.imagePlacement = NSDirectionalRectEdge::leading;
  look.imagePadding = 8;
  return look;
}

QuorvelRemoteImageBinding::View ImageViewBinding(
    const std::shared_ptr<UIImageView>& view, std::function<std::shared_ptr<UIImage>()> placeholder,
    std::optional<double> circleSide) {
  // The closures hold the view weakly, so a binding that outlives its row doesn't keep the image
  // view alive. Once the view is gone, the first answers false and the other two do nothing.
  std::weak_ptr<UIImageView> weak = view;
  return {
      [weak] {
        auto shown = weak.lock();
        return shown && shown->image() != nullptr;
      },
      [weak, placeholder = std::move(placeholder)] {
        if (auto shown = weak.lock()) shown->setImage(placeholder());
      },
      [weak, circleSide](const QuorvelRemoteImageLoader::Image& image) {
        auto shown = weak.lock();
        // A null image leaves the placeholder, or whatever is shown, in place.
        if (!shown || !image) return;
        shown->setImage(circleSide ? Theme::circularImage(*image, *circleSide) : image);
      },
  };
}

std::shared_ptr<UIImage> ConversationListTemplateImage(const std::string& name) {
  std::shared_ptr<UIImage> image = UIImage::imageNamed(name);
  return image ? image->withRenderingMode(UIImageRenderingMode::alwaysTemplate) : nullptr;
}

QuorvelConversationItem PrivateConversationItem(QuorvelSessionStore& store,
                                                const std::string& userId) {
  QuorvelConversationItem item;
  item.conversationType = 0;
  item.targetId = userId;
  item.title = store.displayNameForUser(userId);
  item.avatarURL = store.nativeIM().userAvatarURL(userId);
  return item;
}

std::optional<bool> ConversationListOnlineState(QuorvelSessionStore& store,
                                                const std::string& userId) {
  switch (store.isUserOnline(userId)) {
    case QuorvelSessionStore::OnlineState::online:
      return true;
    case QuorvelSessionStore::OnlineState::offline:
      return false;
    // Any other state becomes nullopt, which ShowPresence turns into a hidden dot.
    default:
      return std::nullopt;
  }
}

void StyleRowViews(UIImageView& avatar, double side, UILabel& title, UILabel& subtitle) {
  avatar.setContentMode(UIViewContentMode::scaleAspectFill);
  // Half the side makes a circle only while the view is a square of that side: 48 points need a
  // radius of 24.
  avatar.setCornerRadius(side / 2);
  avatar.setClipsToBounds(true);
  title.setFont(Theme::semibold16());
  title.setTextColor(Theme::textPrimary());
  title.setNumberOfLines(1);
  subtitle.setFont(Theme::regular12());
  subtitle.setTextColor(Theme::textSecondary());
  subtitle.setNumberOfLines(1);
}

void RelayoutRowTexts(UIView& content, UIView& texts) {
  // The order matters: content gives texts its new size, and only then can texts place its labels
  // within it.
  content.setNeedsLayout();
  content.layoutIfNeeded();
  texts.setNeedsLayout();
  texts.layoutIfNeeded();
}

void StylePresenceDot(UIView& dot) {
  dot.setCornerRadius(4);
  dot.setClipsToBounds(true);
  dot.setBorderWidth(2);
  dot.setBorderColor(UIColor::white());
  dot.setHidden(true);
}

void ShowPresence(UIView& dot, std::optional<bool> online) {
  dot.setHidden(!online.has_value());
  // The colour is set only for a known state, so a hidden dot keeps its last one.
  if (online) dot.setBackgroundColor(*online ? Theme::success() : Theme::textSecondary());
}
