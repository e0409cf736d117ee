// The sticker keyboard: 12 large emoji in rows of four, all in view. A
// choice goes to onSelect, which sends it; the picker stays open.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELSTICKERPICKERVIEW_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELSTICKERPICKERVIEW_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/stack_view.h"
#include "platform/uikit/view.h"

class QuorvelStickerPickerView : public platform::uikit::UIView {
 public:
  static std::shared_ptr<QuorvelStickerPickerView> make(platform::uikit::CGRect frame = {});

  class Key {
    friend class QuorvelStickerPickerView;
    Key() = default;
  };
  QuorvelStickerPickerView(Key, platform::uikit::CGRect frame);

  std::function<void(const std::string&)> onSelect;
  const double preferredHeight = 224;

  const std::shared_ptr<platform::uikit::UIStackView>& gridStack() const { return gridStack_; }
  const std::vector<std::string>& stickers() const { return stickers_; }

 private:
  void build();

  std::shared_ptr<platform::uikit::UIStackView> gridStack_;
  const std::vector<std::string> stickers_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELSTICKERPICKERVIEW_H_
