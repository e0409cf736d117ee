/*
 * Shows a table with a single fixed row that leads to the message search for one conversation. The
 * row's cell builds its whole content when it is constructed, so the table only has to register
 * and dequeue it. The controller keeps the conversation and the screen makers it was given and
 * uses both when the row is tapped, pushing the made screen on its navigation controller.
 */
#include "Quorvel/Contacts/ConversationDetailViewController.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsIcons.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

namespace {

// The action row: the icon before the title and its explanation. The
// toolkit's cells have no image, so the row lays them out itself.
class ActionCell : public UITableViewCell {
 public:
  // Sets everything in the constructor, because the row never changes and nothing fills it in
  // later.
  ActionCell(UITableViewCellStyle style, std::string reuseIdentifier)
      : UITableViewCell(style, std::move(reuseIdentifier)) {
    auto icon = ContactsConstrained(
        std::make_shared<UIImageView>(ContactsTemplateIcon(ThemeIcon::searchBroken)));
    // The icon is a template image, so its colour comes from this tint.
    icon->setTintColor(Theme::accent());
    icon->setContentMode(UIViewContentMode::scaleAspectFit);
    auto title = std::make_shared<UILabel>();
    title->setText("搜索消息");
    title->setFont(Theme::regular16());
    title->setTextColor(Theme::textPrimary());
    auto subtitle = std::make_shared<UILabel>();
    subtitle->setText("查找当前会话中的聊天记录");
    subtitle->setFont(Theme::regular13());
    subtitle->setTextColor(Theme::textSecondary());
    auto texts =
        ContactsConstrained(ContactsStack({title, subtitle}, UILayoutConstraintAxis::vertical, 2));
    UIView& content = *contentView();
    // Both views are added before the constraints are activated, since a constraint needs its
    // views to share an ancestor.
    content.addSubview(icon);
    content.addSubview(texts);
    // The icon and the texts are only centred vertically, so they do not give the cell a height;
    // the table's fixed row height does.
    NSLayoutConstraint::activateConstraints({
        icon->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
        icon->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
        icon->widthAnchor().constraintEqualToConstant(22),
        icon->heightAnchor().constraintEqualToConstant(22),
        texts->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 14),
        texts->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -8),
        texts->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
    });
    setAccessoryType(UITableViewCellAccessoryType::disclosureIndicator);
    setAccessibilityIdentifier("conversationDetail.messageSearch");
  }
};

}  // namespace

// The table is made here and not when the view loads, so tableView() is set from the start.
ConversationDetailViewController::ConversationDetailViewController(
    std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation,
    ContactsScreenMakers makers)
    : BaseViewController(std::move(store)),
      conversation_(std::move(conversation)),
      makers_(std::move(makers)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)) {}

// The wiring waits until the view loads because shared_from_this() needs a shared_ptr that already
// owns the controller, which is not so in the constructor.
void ConversationDetailViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  installBackButton("conversationDetailBackButton");
  setTitle("会话详情");
  navigationItem().setTitle("会话详情");
  auto self = std::static_pointer_cast<ConversationDetailViewController>(shared_from_this());
  UITableView& table = *tableView_;
  // The controller owns the table, so the table gets only weak pointers back; strong ones would
  // form a cycle that keeps both alive.
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  table.setBackgroundColor(Theme::background());
  table.setRowHeight(64);
  // Must come before the table asks for a row, as dequeuing relies on a class registered under
  // this identifier.
  table.registerClass<ActionCell>(kActionReuseIdentifier);
  table.setAccessibilityIdentifier("conversationDetailTable");
  UIView& root = *view();
  ContactsFillBelowSafeArea(root, tableView_);
}

std::shared_ptr<UITableViewCell> ConversationDetailViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& indexPath) {
  return table.dequeueReusableCell(kActionReuseIdentifier, indexPath);
}

// Deselects first, so the row does not stay highlighted even when no screen can be opened.
void ConversationDetailViewController::didSelectRowAt(UITableView& table,
                                                      const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, true);
  UINavigationController* navigation = navigationController();
  // Without a navigation controller or a maker for the search screen, the tap does nothing more.
  if (navigation == nullptr || !makers_.messageSearch) return;
  navigation->pushViewController(makers_.messageSearch(store(), conversation_), true);
}
