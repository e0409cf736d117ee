/*
 * Makes the styled link line: the schemes are cut from a copy for display, while the link
 * attribute keeps the address as given.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardLink.h"

namespace ui = platform::uikit;

namespace {

// The search resumes at the cut, where the text behind it has moved up. The part must not be
// empty, or the loop would never end.
void RemoveEvery(std::string& text, const std::string& part) {
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

}  // namespace

std::optional<ui::NSAttributedString> linkAttributedText(const std::optional<std::string>& address,
                                                         const ui::UIColor& colour) {
  if (!address || address->empty()) return std::nullopt;
  std::string shown = *address;
  RemoveEvery(shown, "https://");
  RemoveEvery(shown, "http://");
  return ui::NSAttributedString(std::move(shown), {.foregroundColor = colour,
                                                   .link = *address,
                                                   .underlineStyle = ui::NSUnderlineStyle::single});
}
