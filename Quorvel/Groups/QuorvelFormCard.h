// The one-card form of channel creation and chatroom join: a scroll view
// holding a rounded card 16 points in from every side, as wide as the
// scroll view less 32 and as high as its stack of rows asks; the text
// fields of such a form in their padded rounded boxes; and the filled
// button that starts the form's request, busy while the request runs.
#ifndef QUORVEL_GROUPS_QUORVELFORMCARD_H_
#define QUORVEL_GROUPS_QUORVELFORMCARD_H_

#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_field.h"

class QuorvelFormCardScrollView : public platform::uikit::UIScrollView {
 public:
  // The stack's rows are |spacing| apart, 16 in from the card's sides and
  // 18 from its top and bottom.
  explicit QuorvelFormCardScrollView(double spacing);

  // Adds the form to |root|, from its safe area's top down to the top of
  // the keyboard, so that the card stays above the keyboard.
  void installIn(platform::uikit::UIView& root);

  const std::shared_ptr<platform::uikit::UIView>& cardView() const { return card_; }
  const std::shared_ptr<platform::uikit::UIStackView>& stackView() const { return stack_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::uikit::UIView> card_;
  std::shared_ptr<platform::uikit::UIStackView> stack_;
};

// Styles |field| and adds it to |stack| in a box 42 high of the page
// background, with 12 points of room on either side of the text (the
// toolkit's field has no side views).
void AddQuorvelFormField(platform::uikit::UIStackView& stack,
                         const std::shared_ptr<platform::uikit::UITextField>& field,
                         const std::string& placeholder);

// Makes |button| the form's filled accent button, 46 high, with |symbol|
// before |title|, and adds it to |stack|.
void AddQuorvelFormButton(platform::uikit::UIStackView& stack,
                          const std::shared_ptr<platform::uikit::UIButton>& button,
                          const std::string& title, const std::string& symbol);

// Disables |button| and shows its configuration's spinner while |busy|.
void SetQuorvelFormButtonBusy(platform::uikit::UIButton& button, bool busy);

#endif  // QUORVEL_GROUPS_QUORVELFORMCARD_H_
