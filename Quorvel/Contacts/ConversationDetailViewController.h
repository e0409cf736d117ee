// The details of a conversation that has no richer screen of its own: one
// action, searching the conversation's messages.
#ifndef QUORVEL_CONTACTS_CONVERSATIONDETAILVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_CONVERSATIONDETAILVIEWCONTROLLER_H_

#include <memory>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Contacts/ContactsScreenMakers.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/table_view.h"

// Acts as its own table's data source and delegate, so it must be held by a shared_ptr before its
// view loads.
class ConversationDetailViewController : public BaseViewController,
                                         public platform::uikit::UITableViewDataSource,
                                         public platform::uikit::UITableViewDelegate {
 public:
  // Used both to register the cell class and to dequeue the cell; the two must agree or the table
  // finds no class for the row.
  static constexpr char kActionReuseIdentifier[] = "conversationDetailAction";

  // Takes the conversation and the makers by value and keeps its own copies, so the caller's may
  // change or go away afterwards.
  ConversationDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                   QuorvelConversationItem conversation,
                                   ContactsScreenMakers makers);

  void viewDidLoad() override;

  // The row does not depend on the conversation, so the count is constant and the table needs no
  // reload.
  int numberOfRowsInSection(platform::uikit::UITableView&, int) override { return 1; }
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;

  // The reference is good only as long as the controller lives.
  const QuorvelConversationItem& conversation() const { return conversation_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }

 private:
  QuorvelConversationItem conversation_;
  // Asked for the search screen at the moment of the tap, not before.
  ContactsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
};

#endif  // QUORVEL_CONTACTS_CONVERSATIONDETAILVIEWCONTROLLER_H_
