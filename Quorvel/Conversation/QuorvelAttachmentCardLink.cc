/*
 * Turns a link address into the text, colour and tap range of a card's link line, cutting the
 * schemes before it measures the range.
 */
#include "Quorvel/Conversation/QuorvelAttachmentCardLink.h"

#include "Quorvel/Conversation/QuorvelMentionHighlightOrder.h"

namespace {

// |part| must not be empty: find would keep matching at the same place and the loop would never
// end.
void RemoveEvery(std::string& text, const std::string& part) {
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

}  // namespace

std::optional<QuorvelLinkText> linkAttributedText(const std::optional<std::string>& address,
                                                  const platform::uikit::UIColor& colour) {
  if (!address || address->empty()) return std::nullopt;
  QuorvelLinkText link;
  link.text = *address;
  RemoveEvery(link.text, "https://");
  RemoveEvery(link.text, "http://");
  link.foregroundColor = colour;
  link.tappableRange = {0, QuorvelUTF16Length(link.text)};
  return link;
}
