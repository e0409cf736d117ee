/*
 * The comparison uses trimmed texts, so nickname " u-9 " is skipped for id "u-9"; with nothing but
 * blanks the title is empty.
 */
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"

#include "Quorvel/Model/QuorvelText.h"

std::string QuorvelUserSearchItem::title() const {
  const std::string trimmedId = QuorvelText::trimWhitespace(userId);
  for (const std::string* candidate : {&nickname, &username}) {
    std::string trimmed = QuorvelText::trimWhitespace(*candidate);
    if (!trimmed.empty() && trimmed != trimmedId) return trimmed;
  }
  return trimmedId;
}
