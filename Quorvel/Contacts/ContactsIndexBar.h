// The letter index along the trailing edge of the contacts list: one small
// title per letter, stacked and centred vertically; a tap on one reports
// the letter and its position. The toolkit's table has no section index of
// its own, so the screen lays this over its table.
#ifndef QUORVEL_CONTACTS_CONTACTSINDEXBAR_H_
#define QUORVEL_CONTACTS_CONTACTSINDEXBAR_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class ContactsIndexBar : public platform::uikit::UIView {
 public:
  static constexpr double kWidth = 20;
  static constexpr double kLetterHeight = 16;

  static std::shared_ptr<ContactsIndexBar> make();
  ContactsIndexBar();

  // Hidden when there are none. Each letter's button is
  // "contacts.index." + the letter.
  void setTitles(const std::vector<std::string>& titles);
  const std::vector<std::string>& titles() const { return titles_; }

  std::function<void(const std::string& title, int position)> onSelect;

 private:
  std::shared_ptr<platform::uikit::UIStackView> stack_;
  std::vector<std::string> titles_;
};

#endif  // QUORVEL_CONTACTS_CONTACTSINDEXBAR_H_
