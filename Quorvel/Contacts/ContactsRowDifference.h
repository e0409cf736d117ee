// The ordered difference of two lists of row ids, with moves inferred: a
// row whose id is in both lists but out of the longest run they share in
// order is a move; the others that are only in the old list are removed,
// those only in the new one inserted. A repeated id pairs its occurrences in
// order, so a search that lists one row twice still gives a consistent
// update.
#ifndef QUORVEL_CONTACTS_CONTACTSROWDIFFERENCE_H_
#define QUORVEL_CONTACTS_CONTACTSROWDIFFERENCE_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/table_view.h"

struct ContactsRowDifference {
  std::vector<std::pair<int, int>> moves;  // (old offset, new offset)
  std::vector<int> removals;               // old offsets, largest first
  std::vector<int> insertions;             // new offsets, smallest first

  bool empty() const { return moves.empty() && removals.empty() && insertions.empty(); }

  // Inside a batch update: the moves as a deletion and an insertion (the
  // toolkit's batches have no moves), then the removals and insertions of
  // |section|, all without animation.
  void applyToSection(platform::uikit::UITableView& table, int section) const;

  static ContactsRowDifference between(const std::vector<std::string>& oldIds,
                                       const std::vector<std::string>& newIds);
};

#endif  // QUORVEL_CONTACTS_CONTACTSROWDIFFERENCE_H_
