// What the composer sheets share: their bar items and scroll view, the look
// of their text fields, and the alert they answer incomplete input with.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELCOMPOSERFORM_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELCOMPOSERFORM_H_

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/Conversation/Support/QuorvelFormScrollView.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

// Titles |form|, gives it the cancel item and the "发送" item, and pins
// |scrollView| between the safe area's top and the keyboard.
void QuorvelSetUpComposerSheet(platform::uikit::UIViewController& form, const std::string& title,
                               const std::shared_ptr<QuorvelFormScrollView>& scrollView,
                               std::function<void()> cancel, std::function<void()> create);

// A field of the theme's surface with a one-pixel separator border and the
// given corner radius; |delegate| hears its return key.
void QuorvelStyleComposerField(platform::uikit::UITextField& field, double cornerRadius,
                               std::weak_ptr<platform::uikit::UITextFieldDelegate> delegate);

// "信息不完整" with |message| and the one plain button "知道了", over |form|.
void QuorvelShowIncompleteAlert(platform::uikit::UIViewController& form,
                                const std::string& message);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELCOMPOSERFORM_H_
