// Where adding a contact starts: one field for the other user's id and a
// button that looks it up on the server. A found user who is no friend yet
// opens the add-friend profile, from which the request is sent; the bar
// buttons open the QR-code scanner and the user search. The own account is
// never looked up nor opened.
#ifndef QUORVEL_CONTACTS_ADDFRIENDVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_ADDFRIENDVIEWCONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Contacts/ContactsScreenMakers.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeInterface.h"
#include "platform/uikit/button.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_field.h"

class AddFriendViewController : public BaseViewController {
 public:
  using SearchResult = QuorvelIMResult<std::vector<QuorvelUserSearchItem>>;

  AddFriendViewController(std::shared_ptr<QuorvelSessionStore> store, ContactsScreenMakers makers);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // The lookup button; the scanner's id takes the same way.
  void sendRequest();
  void lookUpUser(const std::string& text);
  void openQRCodeScanner();
  void openUserSearch();
  // A user chosen in the user search.
  void openProfileForSearchResult(const QuorvelUserSearchItem& item);
  // Focuses the field once the touch that asked has been handled.
  void focusFieldLater();

  const std::shared_ptr<platform::uikit::UITextField>& userIdField() const { return userIdField_; }
  const std::shared_ptr<platform::uikit::UIButton>& sendButton() const { return sendButton_; }
  bool isLookingUpUser() const { return isLookingUpUser_; }

 private:
  void buildForm();
  void handleLookupResult(const SearchResult& result, const std::string& userId);
  void setLookingUp(bool lookingUp);
  // The signed-in user's own id.
  bool isOwnAccount(const std::string& userId) const;
  void pushProfile(const QuorvelUserSearchItem& item);

  ContactsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITextField> userIdField_;
  std::shared_ptr<platform::uikit::UIButton> sendButton_;
  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UIView> contentView_;
  std::shared_ptr<platform::uikit::UIView> fieldGroup_;
  std::shared_ptr<platform::uikit::UIStackView> mainStack_;
  bool isLookingUpUser_ = false;
};

#endif  // QUORVEL_CONTACTS_ADDFRIENDVIEWCONTROLLER_H_
