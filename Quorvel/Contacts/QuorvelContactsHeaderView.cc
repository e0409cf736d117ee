/*
 * Builds the card of shortcut rows and passes taps on to callbacks that the owner sets. make()
 * creates the view and then runs setupViews(), which walks one table of rows, configures the
 * buttons, stacks them with hairlines and pins stack to card and card to header. Afterwards
 * updateCounts() rewrites the subtitles in place, without touching the layout. sizeThatFits()
 * repeats by arithmetic the height that the constraints add up to, so the two have to change
 * together.
 */
#include "Quorvel/Contacts/QuorvelContactsHeaderView.h"

#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsIcons.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

namespace {

// One device pixel in points: 0.5 at scale 2, about 0.33 at scale 3. The border, the hairlines and
// sizeThatFits() share it.
double OnePixel() { return 1.0 / UIScreen::main().scale(); }

}  // namespace

// The stack and buttons exist from here on, so the accessors return objects even before
// setupViews() has placed them. The clear background leaves the area outside the card's rounded
// corners see-through.
QuorvelContactsHeaderView::QuorvelContactsHeaderView()
    : actionStack_(std::make_shared<UIStackView>()),
      friendRequestButton_(QuorvelContactsActionButton::make()),
      groupChatButton_(QuorvelContactsActionButton::make()),
      channelButton_(QuorvelContactsActionButton::make()),
      addFriendButton_(QuorvelContactsActionButton::make()) {
  setBackgroundColor(UIColor::clear());
}

std::shared_ptr<QuorvelContactsHeaderView> QuorvelContactsHeaderView::make() {
  // Set up once made: a view being made cannot be its subviews' superview.
  auto header = std::make_shared<QuorvelContactsHeaderView>();
  header->setupViews();
  return header;
}

// Meant to run once per header: a second run would add another card and register another tap
// action on each button.
void QuorvelContactsHeaderView::setupViews() {
  auto card = std::make_shared<UIView>();
  card->setBackgroundColor(Theme::surface());
  card->setCornerRadius(18);
  card->setBorderWidth(OnePixel());
  // Resolved once: the card keeps the border of the appearance it was built in.
  const RGBA border = Theme::separator().resolved();
  card->setBorderColor(UIColor(border.red, border.green, border.blue, border.alpha));
  // Cuts the square corners of the first and last row to the card's radius.
  card->setClipsToBounds(true);

  // One table entry per row. |button| refers to the header's own member, and |callback| is a
  // pointer to a member, not a copy of the function, so a handler the owner assigns after make()
  // is still found at tap time.
  struct Shortcut {
    const std::shared_ptr<QuorvelContactsActionButton>& button;
    const char* icon;
    UIColor tint;
    const char* title;
    const char* subtitle;
    const char* identifier;
    const Callback QuorvelContactsHeaderView::*callback;
  };
  // The order here is the order on screen, top to bottom. The subtitles are starting texts that
  // stand until the first updateCounts().
  const Shortcut shortcuts[] = {
      {addFriendButton_, "icon_add_user", Theme::accent(), "添加好友", "从 ID、昵称或扫码开始",
       "contacts.addFriendButton", &QuorvelContactsHeaderView::onOpenAddFriend},
      {friendRequestButton_, "icon_pending", UIColor::fromHex(0xFF9500), "好友申请",
       "查看和处理新的好友申请", "contacts.friendRequestsButton",
       &QuorvelContactsHeaderView::onOpenFriendRequests},
      {groupChatButton_, "icon_group", UIColor::fromHex(0x34C759), "群聊", "查看群聊或发起群聊",
       "contacts.groupChatsButton", &QuorvelContactsHeaderView::onOpenGroupChats},
      {channelButton_, "icon_discovery", UIColor::systemBlue(), "频道", "浏览公开频道和内容",
       "contacts.channelsButton", &QuorvelContactsHeaderView::onOpenChannels},
  };
  actionStack_->setAxis(UILayoutConstraintAxis::vertical);
  actionStack_->setSpacing(0);
  bool first = true;
  for (const Shortcut& s : shortcuts) {
    s.button->configure(s.title, s.subtitle, ContactsTemplateIcon(s.icon), s.tint);
    s.button->setAccessibilityIdentifier(s.identifier);
    // The header owns its buttons, so a button's action never outlives it.
    s.button->addAction(UIControlEventTouchUpInside,
                        [this, member = s.callback] { invokeCallback(this->*member); });
    // A hairline goes before each row but the first, so four rows get three, the number
    // sizeThatFits() counts on.
    if (!first) {
      auto hairline = std::make_shared<UIView>();
      hairline->setBackgroundColor(Theme::separator());
      actionStack_->addArrangedSubview(hairline);
      // A plain view has no height of its own, so the constraint is what gives the line its
      // thickness.
      hairline->heightAnchor().constraintEqualToConstant(OnePixel())->setActive(true);
    }
    first = false;
    actionStack_->addArrangedSubview(s.button);
    s.button->heightAnchor().constraintEqualToConstant(kRowHeight)->setActive(true);
  }

  // Turned off before the constraints below, with which constraints derived from the frames would
  // conflict.
  card->setTranslatesAutoresizingMaskIntoConstraints(false);
  actionStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  card->addSubview(actionStack_);
  addSubview(card);
  // Activated after both addSubview() calls, because constraints between views need a common
  // ancestor. With all edges pinned, the stack's height becomes the header's.
  NSLayoutConstraint::activateConstraints({
      card->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
      card->trailingAnchor().constraintEqualToAnchor(trailingAnchor()),
      card->topAnchor().constraintEqualToAnchor(topAnchor()),
      card->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
      actionStack_->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor()),
      actionStack_->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor()),
      actionStack_->topAnchor().constraintEqualToAnchor(card->topAnchor()),
      actionStack_->bottomAnchor().constraintEqualToAnchor(card->bottomAnchor()),
  });
}

// A count below 1, negative included, selects the text without a number: 0 pending gives
// "暂无待处理申请", 3 gives "3 条待处理". The number of contacts is not shown; it just picks between two
// wordings.
void QuorvelContactsHeaderView::updateCounts(int64_t pendingRequests, int64_t groups,
                                             int64_t contacts) {
  friendRequestButton_->setSubtitle(
      pendingRequests < 1 ? "暂无待处理申请" : std::to_string(pendingRequests) + " 条待处理");
  groupChatButton_->setSubtitle(groups < 1 ? "查看群聊或发起群聊"
                                           : std::to_string(groups) + " 个群聊，可继续发起群聊");
  addFriendButton_->setSubtitle(contacts > 0 ? "通过 ID、昵称或扫码查找" : "从这里开始添加联系人");
  channelButton_->setSubtitle("浏览公开频道和内容");
}

// Takes the width offered and ignores the height. At scale 2 the result is 4 * 64 + 3 * 0.5 =
// 257.5 points.
CGSize QuorvelContactsHeaderView::sizeThatFits(CGSize size) const {
  return {size.width, 4 * kRowHeight + 3 * OnePixel()};
}

// Calling an empty std::function throws, so a row whose callback was not set does nothing when
// tapped.
void QuorvelContactsHeaderView::invokeCallback(const Callback& callback) {
  if (callback) callback();
}
