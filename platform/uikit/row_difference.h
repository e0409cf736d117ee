// How one ordered list of row identities became another, for a table's batch
// update: the rows kept in the longest run both lists share in order stay;
// any other row in both lists is a move, a row only in the old list is
// deleted and one only in the new list inserted. A repeated identity pairs
// its occurrences in order, so the update stays consistent.
#ifndef PLATFORM_UIKIT_ROW_DIFFERENCE_H_
#define PLATFORM_UIKIT_ROW_DIFFERENCE_H_

#include <string>
#include <utility>
#include <vector>

namespace platform::uikit {

struct RowDifference {
  std::vector<std::pair<int, int>> moves;  // (old row, new row), by old row
  std::vector<int> deletions;              // old rows, largest first
  std::vector<int> insertions;             // new rows, smallest first

  bool empty() const { return moves.empty() && deletions.empty() && insertions.empty(); }
  bool operator==(const RowDifference&) const = default;

  static RowDifference between(const std::vector<std::string>& oldIds,
                               const std::vector<std::string>& newIds);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ROW_DIFFERENCE_H_
