// The general pasteboard: the desktop's clipboard, as text.
#ifndef PLATFORM_UIKIT_PASTEBOARD_H_
#define PLATFORM_UIKIT_PASTEBOARD_H_

#include <optional>
#include <string>

namespace platform::uikit {

class UIPasteboard {
 public:
  static UIPasteboard& generalPasteboard();
  // None when the clipboard holds no text.
  std::optional<std::string> string() const;
  void setString(const std::string& text);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_PASTEBOARD_H_
