// The card above the start-conversation list: title and hints, the field
// for a user id with the start button, the count of matching contacts, and
// the shortcuts to adding a friend and starting a group. It reports taps
// and edits through its callbacks and keeps no data.
#ifndef QUORVEL_CONVERSATIONLIST_QUORVELSTARTCONVERSATIONHEADERVIEW_H_
#define QUORVEL_CONVERSATIONLIST_QUORVELSTARTCONVERSATIONHEADERVIEW_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_field.h"

class QuorvelStartConversationHeaderView : public platform::uikit::UIView,
                                           public platform::uikit::UITextFieldDelegate {
 public:
  static std::shared_ptr<QuorvelStartConversationHeaderView> make();
  QuorvelStartConversationHeaderView();

  std::function<void()> onStartConversation;
  std::function<void()> onAddFriend;
  std::function<void()> onCreateGroup;
  std::function<void(const std::string&)> onTextChanged;

  // "暂无匹配结果" below 1, else "找到 N 位联系人".
  void updateResultCount(int count);
  static std::string resultCountText(int count);

  // The return key starts the conversation.
  bool textFieldShouldReturn(platform::uikit::UITextField&) override;

  // The card's content at that width, with the card's insets around it.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

  const std::shared_ptr<platform::uikit::UITextField>& userIdField() const { return userIdField_; }
  const std::shared_ptr<platform::uikit::UILabel>& resultCountLabel() const {
    return resultCountLabel_;
  }
  const std::shared_ptr<platform::uikit::UIButton>& startButton() const { return startButton_; }

 private:
  void build();
  std::shared_ptr<platform::uikit::UIButton> makeShortcutButton(const std::string& title,
                                                                const std::string& imageName,
                                                                std::function<void()> action);

  std::shared_ptr<platform::uikit::UIView> cardView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> infoLabel_;
  std::shared_ptr<platform::uikit::UILabel> resultCountLabel_;
  std::shared_ptr<platform::uikit::UITextField> userIdField_;
  std::shared_ptr<platform::uikit::UIButton> startButton_;
  std::shared_ptr<platform::uikit::UIStackView> shortcutStack_;
  std::shared_ptr<platform::uikit::UIStackView> contentStack_;
};

#endif  // QUORVEL_CONVERSATIONLIST_QUORVELSTARTCONVERSATIONHEADERVIEW_H_
