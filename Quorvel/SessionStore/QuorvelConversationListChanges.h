// What changed in a conversation list since the one given before it: the
// whole list when what changed is not known, else the rows of the
// conversations read again. A list is thousands of rows and an arrival
// changes one or two, so whoever holds the earlier list patches it.
#ifndef QUORVEL_SESSIONSTORE_QUORVELCONVERSATIONLISTCHANGES_H_
#define QUORVEL_SESSIONSTORE_QUORVELCONVERSATIONLISTCHANGES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelConversationItem.h"

// A conversation as the lists name it: its type and target id.
using QuorvelConversationListKey = std::pair<int64_t, std::string>;

struct QuorvelConversationListChanges {
  // The list these changes bring one to, and the list they apply to; 0
  // when the lists are not numbered (then wholeList is set).
  uint64_t listNumber = 0;
  uint64_t basedOn = 0;
  // The whole list, when the rows changed are not known.
  std::optional<std::vector<QuorvelConversationItem>> wholeList;
  // Otherwise the conversations read again, sorted, and the rows they have
  // in the list now, in its order; one without a row has left the list.
  std::vector<QuorvelConversationListKey> changedKeys;
  std::vector<QuorvelConversationItem> changedRows;

  static QuorvelConversationListChanges whole(std::vector<QuorvelConversationItem> rows) {
    QuorvelConversationListChanges changes;
    changes.wholeList = std::move(rows);
    return changes;
  }
};

// True when |list| holds other rows for |keys| (sorted) than |rows| (each in
// the list's order), so that replacing them would change it.
bool ConversationRowsDiffer(const std::vector<QuorvelConversationItem>& list,
                            const std::vector<QuorvelConversationListKey>& keys,
                            const std::vector<QuorvelConversationItem>& rows);

// |list| (in the list's order) without its rows of |keys| (sorted), with
// |rows| put where the order puts them.
void ReplaceConversationRows(std::vector<QuorvelConversationItem>& list,
                             const std::vector<QuorvelConversationListKey>& keys,
                             std::vector<QuorvelConversationItem> rows);

#endif  // QUORVEL_SESSIONSTORE_QUORVELCONVERSATIONLISTCHANGES_H_
