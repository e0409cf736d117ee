// The emoji keyboard shown in place of the system one: 32 emoji in rows of
// eight. A choice goes to onSelect; the picker stays open and keeps nothing.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELEMOJIPICKERVIEW_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELEMOJIPICKERVIEW_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelEmojiPickerView : public platform::uikit::UIView {
 public:
  static std::shared_ptr<QuorvelEmojiPickerView> make(platform::uikit::CGRect frame = {});

  class Key {
    friend class QuorvelEmojiPickerView;
    Key() = default;
  };
  QuorvelEmojiPickerView(Key, platform::uikit::CGRect frame);

  std::function<void(const std::string&)> onSelect;
  const double preferredHeight = 224;

  const std::shared_ptr<platform::uikit::UIScrollView>& scrollView() const { return scrollView_; }
  // Empty until the picker first has a height.
  const std::shared_ptr<platform::uikit::UIStackView>& gridStack() const { return gridStack_; }
  const std::vector<std::string>& emojis() const { return emojis_; }

  void layoutSubviews() override;

 private:
  void build();
  void buildGrid();

  std::shared_ptr<platform::uikit::UIScrollView> scrollView_;
  std::shared_ptr<platform::uikit::UIStackView> gridStack_;
  const std::vector<std::string> emojis_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELEMOJIPICKERVIEW_H_
