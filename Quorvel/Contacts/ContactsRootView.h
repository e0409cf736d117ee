// The root view of the contacts family's screens. It tells its screen when
// it has laid its subviews out, which the toolkit's view controllers are
// not told (viewDidLayoutSubviews), so that a screen can fit what depends
// on the sizes its constraints gave: a table header, a form's content.
#ifndef QUORVEL_CONTACTS_CONTACTSROOTVIEW_H_
#define QUORVEL_CONTACTS_CONTACTSROOTVIEW_H_

#include <functional>
#include <memory>

#include "platform/uikit/view_controller.h"

class ContactsRootView : public platform::uikit::UIView {
 public:
  // A root view that calls |screen|'s viewDidLayoutSubviews after each of
  // its layouts, while the screen is there.
  static std::shared_ptr<ContactsRootView> reportingTo(
      const std::shared_ptr<platform::uikit::UIViewController>& screen);

  void layoutSubviews() override;

 private:
  std::weak_ptr<platform::uikit::UIViewController> screen_;
};

#endif  // QUORVEL_CONTACTS_CONTACTSROOTVIEW_H_
