// The conversation screen's header in the navigation bar: the back button
// with the unread count of the other conversations, the avatar with the
// presence dot,
// the title with the verified mark and the subtitle; the info button on the
// right.
#include <algorithm>
#include <cmath>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/graphics/image.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

namespace {

std::shared_ptr<UIImage> TemplateImage(const std::string& name) {
  std::shared_ptr<UIImage> image = UIImage::imageNamed(name);
  return image ? image->withRenderingMode(UIImageRenderingMode::alwaysTemplate) : nullptr;
}

}  // namespace

void ChatViewController::buildConversationHeader() {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  UIButton& back = *navigationBackButton_;
  back.setImage(TemplateImage("icon_back"));
  back.setTintColor(Theme::textPrimary());
  back.setContentMode(UIViewContentMode::scaleAspectFit);
  back.setAccessibilityIdentifier("chatBackButton");
  back.addAction(UIControlEventTouchUpInside, [weak] {
    if (auto screen = weak.lock()) screen->backButtonTapped();
  });
  UILabel& badge = *navigationUnreadBadgeLabel_;
  badge.setTextAlignment(NSTextAlignment::center);
  badge.setTextColor(UIColor::white());
  badge.setFont(UIFont::boldSystemFont(9));
  badge.setBackgroundColor(Theme::danger());
  badge.setCornerRadius(8);
  badge.setClipsToBounds(true);
  badge.setAccessibilityIdentifier("chatUnreadBadge");
  back.addSubview(navigationUnreadBadgeLabel_);
  // The bar places its items by their frames.
  back.setTranslatesAutoresizingMaskIntoConstraints(true);
  back.setFrame({0, 0, 36, 36});
  navigationUnreadBadgeWidthConstraint_ = badge.widthAnchor().constraintEqualToConstant(16);
  NSLayoutConstraint::activateConstraints({
      badge.topAnchor().constraintEqualToAnchor(back.topAnchor()),
      badge.trailingAnchor().constraintEqualToAnchor(back.trailingAnchor(), 2),
      badge.heightAnchor().constraintEqualToConstant(16),
      navigationUnreadBadgeWidthConstraint_,
  });

  UIImageView& avatar = *conversationAvatarImageView_;
  avatar.setImage(Theme::defaultAvatarImage(conversation_.targetId));
  avatar.setContentMode(UIViewContentMode::scaleAspectFill);
  avatar.setCornerRadius(16);
  avatar.setClipsToBounds(true);
  UIView& dot = *presenceDotView_;
  dot.setBackgroundColor(Theme::success());
  dot.setCornerRadius(5.5);
  dot.setBorderWidth(2);
  dot.setBorderColor(UIColor::white());
  dot.setClipsToBounds(true);
  UIView& container = *conversationAvatarContainerView_;
  container.addSubview(conversationAvatarImageView_);
  container.addSubview(presenceDotView_);

  UILabel& title = *conversationTitleLabel_;
  title.setFont(Theme::semibold16());
  title.setTextColor(Theme::textPrimary());
  title.setNumberOfLines(1);
  title.setAccessibilityIdentifier("conversationTitle");
  UIImageView& verified = *conversationVerifiedImageView_;
  std::shared_ptr<UIImage> mark = UIImage::imageNamed("icon_verified_badge");
  verified.setImage(mark ? mark->withRenderingMode(UIImageRenderingMode::alwaysOriginal) : nullptr);
  verified.setContentMode(UIViewContentMode::scaleAspectFit);
  verified.setAccessibilityLabel("已认证机器人");
  verified.setHidden(true);
  UILabel& subtitle = *conversationSubtitleLabel_;
  subtitle.setFont(Theme::regular11());
  subtitle.setTextColor(Theme::textSecondary());
  subtitle.setAccessibilityIdentifier("conversationSubtitle");

  UIStackView& names = *conversationNameStack_;
  names.setAxis(UILayoutConstraintAxis::horizontal);
  names.setAlignment(UIStackViewAlignment::center);
  names.setSpacing(4);
  names.addArrangedSubview(conversationTitleLabel_);
  names.addArrangedSubview(conversationVerifiedImageView_);
  auto texts = std::make_shared<UIStackView>();
  texts->setAxis(UILayoutConstraintAxis::vertical);
  texts->setAlignment(UIStackViewAlignment::leading);
  texts->setSpacing(1);
  texts->addArrangedSubview(conversationNameStack_);
  texts->addArrangedSubview(conversationSubtitleLabel_);
  UIStackView& titleView = *conversationTitleView_;
  titleView.setAxis(UILayoutConstraintAxis::horizontal);
  titleView.setAlignment(UIStackViewAlignment::center);
  titleView.setSpacing(8);
  titleView.addArrangedSubview(conversationAvatarContainerView_);
  titleView.addArrangedSubview(texts);
  NSLayoutConstraint::activateConstraints({
      container.widthAnchor().constraintEqualToConstant(34),
      container.heightAnchor().constraintEqualToConstant(34),
      avatar.leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
      avatar.topAnchor().constraintEqualToAnchor(container.topAnchor()),
      avatar.widthAnchor().constraintEqualToConstant(32),
      avatar.heightAnchor().constraintEqualToConstant(32),
      dot.trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
      dot.bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
      dot.widthAnchor().constraintEqualToConstant(11),
      dot.heightAnchor().constraintEqualToConstant(11),
      title.widthAnchor().constraintLessThanOrEqualToConstant(164),
      verified.widthAnchor().constraintEqualToConstant(18),
      verified.heightAnchor().constraintEqualToConstant(18),
  });
  titleView.setTranslatesAutoresizingMaskIntoConstraints(true);
  titleView.setFrame({0, 0, 196, 34});

  std::weak_ptr<ChatViewController> weakAvatar = weak;
  conversationAvatar_ = std::make_unique<QuorvelRemoteImageBinding>(QuorvelRemoteImageBinding::View{
      [weakAvatar] {
        auto screen = weakAvatar.lock();
        return screen && screen->conversationAvatarImageView_->image() != nullptr;
      },
      [weakAvatar] {
        if (auto screen = weakAvatar.lock()) {
          screen->conversationAvatarImageView_->setImage(
              Theme::defaultAvatarImage(screen->conversation_.targetId));
        }
      },
      [weakAvatar](const QuorvelRemoteImageLoader::Image& image) {
        if (auto screen = weakAvatar.lock()) screen->conversationAvatarImageView_->setImage(image);
      }});

  UINavigationItem& item = navigationItem();
  item.setTitleView(nullptr);
  item.setTitle("");
  item.setHidesBackButton(true);
  item.setLeftItemsSupplementBackButton(false);
  item.setLeftBarButtonItems({UIBarButtonItem::withCustomView(navigationBackButton_),
                              UIBarButtonItem::withCustomView(conversationTitleView_)});
  updateNavigationUnreadBadge();
}

void ChatViewController::installConversationInfoButton() {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  auto info = UIButton::make(UIButtonType::system);
  info->setFrame({0, 0, 34, 34});
  info->setImage(TemplateImage("icon_info_circle"));
  info->setContentMode(UIViewContentMode::scaleAspectFit);
  info->setTintColor(Theme::textPrimary());
  info->setAccessibilityLabel("查看会话详情");
  info->setAccessibilityIdentifier("conversationInfoButton");
  info->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto screen = weak.lock()) screen->showConversationInfo();
  });
  navigationItem().setRightBarButtonItem(UIBarButtonItem::withCustomView(info));
}

std::string ChatViewController::conversationSubtitle(int64_t conversationType, bool typing,
                                                     bool online) {
  if (conversationType == 0) return typing ? "正在输入…" : online ? "在线" : "离线";
  if (conversationType == 1) return typing ? "有人正在输入…" : "群聊";
  return typing ? "正在输入…" : "频道";
}

void ChatViewController::updateConversationHeader() {
  QuorvelSessionStore& s = *store();
  updateConversationAvatar();
  updateNavigationUnreadBadge();
  conversationTitleLabel_->setText(conversationDisplayTitle());
  const bool typing = s.isTypingInConversation(conversation_);
  if (conversation_.conversationType == 0) {
    bool verified = false;
    if (QuorvelIMServiceInterface* im = s.nativeIM().imService()) {
      std::shared_ptr<QuorvelUserInfo> user = im->getUserInfo(conversation_.targetId, false);
      verified = user != nullptr && user->verified;
    }
    const bool online =
        s.isUserOnline(conversation_.targetId) == QuorvelSessionStore::OnlineState::online;
    conversationVerifiedImageView_->setHidden(!verified);
    presenceDotView_->setHidden(!online);
    conversationSubtitleLabel_->setText(conversationSubtitle(0, typing, online));
    return;
  }
  conversationVerifiedImageView_->setHidden(true);
  presenceDotView_->setHidden(true);
  conversationSubtitleLabel_->setText(
      conversationSubtitle(conversation_.conversationType, typing, false));
}

std::string ChatViewController::conversationDisplayTitle() const {
  QuorvelSessionStore& s = *store();
  switch (conversation_.conversationType) {
    case 3:
      for (const QuorvelChannelItem& channel : s.channels.get()) {
        if (channel.channelId == conversation_.targetId) {
          return channel.name.empty() ? channel.channelId : channel.name;
        }
      }
      return conversation_.title;
    case 1: {
      std::string name = s.nativeIM().groupDisplayName(conversation_.targetId);
      return name.empty() ? conversation_.title : name;
    }
    case 0: {
      std::string name = s.displayNameForUser(conversation_.targetId);
      return name.empty() ? conversation_.title : name;
    }
    default:
      return conversation_.title;
  }
}

std::optional<std::string> ChatViewController::conversationAvatarURL() const {
  QuorvelSessionStore& s = *store();
  switch (conversation_.conversationType) {
    case 3:
      for (const QuorvelChannelItem& channel : s.channels.get()) {
        if (channel.channelId == conversation_.targetId && channel.avatarURL) {
          return channel.avatarURL;
        }
      }
      return conversation_.avatarURL;
    case 1: {
      std::shared_ptr<QuorvelGroupInfo> group = s.groupInfo(conversation_.targetId);
      if (group && group->avatar) return group->avatar;
      return conversation_.avatarURL;
    }
    case 0: {
      std::optional<std::string> url = s.nativeIM().userAvatarURL(conversation_.targetId);
      return url ? url : conversation_.avatarURL;
    }
    default:
      return conversation_.avatarURL;
  }
}

void ChatViewController::updateConversationAvatar() {
  // The binding trims the address and keeps the image it shows for the
  // same address; a new address cancels the load under way.
  if (conversationAvatar_) {
    conversationAvatar_->show(conversationAvatarURL(), QuorvelRemoteImageBinding::Variant::keep);
  }
}

ChatViewController::UnreadBadge ChatViewController::unreadBadge(int64_t count) {
  UnreadBadge badge;
  if (count <= 0) {
    badge.backButtonLabel = "返回";
    return badge;
  }
  badge.hidden = false;
  const std::string countText = count >= 100 ? "99 条以上" : std::to_string(count) + " 条";
  badge.text = count >= 100 ? "99+" : std::to_string(count);
  badge.badgeLabel = "还有 " + countText + "未读消息";
  badge.backButtonLabel = "返回，还有 " + countText + "未读消息";
  return badge;
}

int64_t ChatViewController::otherConversationsUnreadCount() const {
  // The count of this conversation is what the screen shows.
  int64_t count = 0;
  const std::string shown = conversation_.id();
  for (const QuorvelConversationItem& item : store()->conversations.get()) {
    if (item.unreadCount > 0 && item.id() != shown) count += item.unreadCount;
  }
  return count;
}

int64_t ChatViewController::navigationUnreadCount() const {
  return otherConversationsUnreadCount() + std::max<int64_t>(navigationUnreadCount_, 0);
}

void ChatViewController::updateNavigationUnreadBadge() {
  const UnreadBadge badge = unreadBadge(navigationUnreadCount());
  navigationUnreadBadgeLabel_->setHidden(badge.hidden);
  navigationUnreadBadgeLabel_->setText(badge.text);
  // A round badge for one digit; longer texts keep 4 points each side.
  const double textWidth = std::ceil(navigationUnreadBadgeLabel_->sizeThatFits({1000, 16}).width);
  navigationUnreadBadgeWidthConstraint_->setConstant(std::max(16.0, textWidth + 8));
  navigationUnreadBadgeLabel_->setAccessibilityLabel(badge.badgeLabel);
  navigationBackButton_->setAccessibilityLabel(badge.backButtonLabel);
}

void ChatViewController::backButtonTapped() {
  UINavigationController* navigation = navigationController();
  if (navigation != nullptr && navigation->viewControllers().size() > 1) {
    navigation->popViewControllerAnimated(true);
    return;
  }
  dismiss(true);
}
