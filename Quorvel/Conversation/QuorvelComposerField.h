// The look the composer sheets give their text fields, and the alert they
// answer incomplete input with.
#ifndef QUORVEL_CONVERSATION_QUORVELCOMPOSERFIELD_H_
#define QUORVEL_CONVERSATION_QUORVELCOMPOSERFIELD_H_

#include <memory>
#include <string>

#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

// A field of the theme's surface with a one-pixel separator border and the
// given corner radius; |delegate| hears its return key.
void QuorvelStyleComposerField(platform::uikit::UITextField& field, double cornerRadius,
                               std::weak_ptr<platform::uikit::UITextFieldDelegate> delegate);

// "信息不完整" with |message| and the one plain button "知道了", over |form|.
void QuorvelShowIncompleteAlert(platform::uikit::UIViewController& form,
                                const std::string& message);

#endif  // QUORVEL_CONVERSATION_QUORVELCOMPOSERFIELD_H_
