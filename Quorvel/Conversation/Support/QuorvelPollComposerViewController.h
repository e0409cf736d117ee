// The form a poll is written in: a question, two to six options and whether
// several may be chosen. A valid poll goes to onCreate and the form closes;
// anything less keeps the form open behind one alert. The form sends
// nothing itself.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELPOLLCOMPOSERVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELPOLLCOMPOSERVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <vector>

#include "Quorvel/Conversation/Support/QuorvelFormScrollView.h"
#include "Quorvel/Model/QuorvelPoll.h"
#include "platform/uikit/button.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

// Has to be owned by a shared_ptr before its view loads, because its actions and its text field
// delegate take weak pointers to it. It is its own delegate for every text field, the question and
// the options alike.
class QuorvelPollComposerViewController : public platform::uikit::UIViewController,
                                          public platform::uikit::UITextFieldDelegate {
 public:
  QuorvelPollComposerViewController();

  // Called once for each valid send and not on cancel. May be left empty.
  std::function<void(const QuorvelPoll&)> onCreate;

  const std::shared_ptr<QuorvelFormScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::uikit::UIStackView>& contentStack() const {
    return contentStack_;
  }
  const std::shared_ptr<platform::uikit::UITextField>& questionField() const {
    return questionField_;
  }
  // Each arranged row is a stack of the text field followed by its remove button. Rows are
  // replaced on every change, so do not hold on to one.
  const std::shared_ptr<platform::uikit::UIStackView>& optionsStack() const {
    return optionsStack_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& addOptionButton() const {
    return addOptionButton_;
  }
  const std::shared_ptr<platform::uikit::UISwitch>& multipleSelectionSwitch() const {
    return multipleSelectionSwitch_;
  }
  // In screen order, which is also the order of the poll's options. The reference follows later
  // adds and removals.
  const std::vector<std::shared_ptr<platform::uikit::UITextField>>& optionFields() const {
    return optionFields_;
  }

  void viewDidLoad() override;
  void cancelTapped();
  void createTapped();
  // Does nothing once the maximum number of options is reached.
  void addOptionTapped();
  bool textFieldShouldReturn(platform::uikit::UITextField& field) override;

 private:
  void rebuildOptionRows();
  void removeOption(const std::shared_ptr<platform::uikit::UITextField>& field);

  // Must stay declared before scrollView_: members are initialised in declaration order, and the
  // scroll view is constructed from this stack.
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
  std::shared_ptr<QuorvelFormScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UITextField> questionField_;
  std::shared_ptr<platform::uikit::UIStackView> optionsStack_;
  std::shared_ptr<platform::uikit::UIButton> addOptionButton_;
  std::shared_ptr<platform::uikit::UISwitch> multipleSelectionSwitch_;
  // Decides which options exist; optionsStack_ is rebuilt from it and never read back.
  std::vector<std::shared_ptr<platform::uikit::UITextField>> optionFields_;
  std::weak_ptr<platform::uikit::UITextFieldDelegate> asDelegate();
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELPOLLCOMPOSERVIEWCONTROLLER_H_
