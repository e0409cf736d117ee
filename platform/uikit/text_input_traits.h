// What a text input tells the keyboard about the text it takes: the kind of
// keys to offer, and whether to capitalise or correct what is typed. On the
// desktop they become the input method's hints.
#ifndef PLATFORM_UIKIT_TEXT_INPUT_TRAITS_H_
#define PLATFORM_UIKIT_TEXT_INPUT_TRAITS_H_

namespace platform::uikit {

enum class UIKeyboardType { defaultType, URL, phonePad, numberPad, emailAddress };
enum class UITextAutocapitalizationType { none, words, sentences, allCharacters };
enum class UITextAutocorrectionType { defaultType, no, yes };

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TEXT_INPUT_TRAITS_H_
