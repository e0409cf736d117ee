/*
 * Checks the differences of small lists three ways: by the number of moves, deletions and
 * insertions, by the order of the row lists, and by replaying them on the old rows, which must
 * give the new list.
 */
#include "platform/uikit/row_difference.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform::uikit {
namespace {

using Ids = std::vector<std::string>;

// Applies |d| to |before| as a table would (moves as a deletion and an
// insertion), giving the rows' identities afterwards.
Ids Apply(const Ids& before, const Ids& after, const RowDifference& d) {
  std::vector<int> gone;
  for (int row : d.deletions) gone.push_back(row);
  for (const auto& move : d.moves) gone.push_back(move.first);
  // Largest row first, so that an erase does not shift the rows still to be erased.
  std::sort(gone.rbegin(), gone.rend());
  Ids rows = before;
  for (int row : gone) rows.erase(rows.begin() + row);
  std::vector<int> added = d.insertions;
  for (const auto& move : d.moves) added.push_back(move.second);
  // Insertion rows are positions in the final list. Going smallest first, all that belongs in
  // front of a row is in place when it goes in.
  std::sort(added.begin(), added.end());
  for (int row : added) rows.insert(rows.begin() + row, after[row]);
  return rows;
}

TEST(RowDifferenceTest, TurnsTheOldRowsIntoTheNewWithTheFewestMoves) {
  struct Case {
    Ids before, after;
    size_t moves, deletions, insertions;
  };
  // In the last case b stays, the first a moves from row 0 to row 1, and the second a, which has
  // no partner, is deleted.
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, {"a", "b", "c"}, 0, 0, 0},
      {{"a", "b", "c"}, {"c", "a", "b"}, 1, 0, 0},
      {{"a", "b", "c"}, {"b", "d"}, 0, 2, 1},
      {{}, {"a"}, 0, 0, 1},
      {{"a", "b"}, {}, 0, 2, 0},
      {{"a", "b", "c", "d"}, {"d", "c", "b", "a"}, 3, 0, 0},
      {{"a", "a", "b"}, {"b", "a"}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const RowDifference d = RowDifference::between(c.before, c.after);
    EXPECT_EQ(d.moves.size(), c.moves);
    EXPECT_EQ(d.deletions.size(), c.deletions);
    EXPECT_EQ(d.insertions.size(), c.insertions);
    EXPECT_TRUE(std::is_sorted(d.deletions.rbegin(), d.deletions.rend()));
    EXPECT_TRUE(std::is_sorted(d.insertions.begin(), d.insertions.end()));
    EXPECT_EQ(Apply(c.before, c.after, d), c.after);
  }
}

}  // namespace
}  // namespace platform::uikit
