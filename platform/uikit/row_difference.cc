/*
 * Works out the moves, deletions and insertions that turn one list of row ids into another. Ids
 * are keyed by occurrence, a longest common subsequence marks the rows that stay, and the other
 * old rows look for their key among the other new rows to tell a move from a deletion. Time and
 * memory grow with the product of the two lengths.
 */
#include "platform/uikit/row_difference.h"

#include <algorithm>
#include <functional>
#include <map>

namespace platform::uikit {
namespace {

// Each identity with the number of times it came before in its list, so
// that repeated identities compare occurrence by occurrence.
std::vector<std::pair<std::string, int>> Occurrences(const std::vector<std::string>& ids) {
  std::map<std::string, int> seen;
  std::vector<std::pair<std::string, int>> keyed;
  keyed.reserve(ids.size());
  // a, a, b becomes (a,0), (a,1), (b,0): no key repeats within a list, which newRowOf relies on.
  for (const std::string& id : ids) keyed.emplace_back(id, seen[id]++);
  return keyed;
}

}  // namespace

RowDifference RowDifference::between(const std::vector<std::string>& oldIds,
                                     const std::vector<std::string>& newIds) {
  const auto before = Occurrences(oldIds);
  const auto after = Occurrences(newIds);
  const size_t n = before.size();
  const size_t m = after.size();
  // Longest common subsequence, from the ends.
  std::vector<std::vector<int>> run(n + 1, std::vector<int>(m + 1, 0));
  // run[i][j] is the longest match between before from i and after from j; the extra zero row and
  // column stand for a used-up list.
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      run[i][j] =
          before[i] == after[j] ? run[i + 1][j + 1] + 1 : std::max(run[i + 1][j], run[i][j + 1]);
    }
  }
  std::vector<bool> keptOld(n, false);
  std::vector<bool> keptNew(m, false);
  // A tie skips the old row: for a, b to b, a, b stays and a moves from 0 to 1.
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (before[i] == after[j]) {
      keptOld[i++] = true;
      keptNew[j++] = true;
    } else if (run[i + 1][j] >= run[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  std::map<std::pair<std::string, int>, int> newRowOf;
  for (size_t j = 0; j < m; ++j) {
    if (!keptNew[j]) newRowOf[after[j]] = int(j);
  }
  RowDifference difference;
  for (size_t i = 0; i < n; ++i) {
    if (keptOld[i]) continue;
    auto found = newRowOf.find(before[i]);
    if (found == newRowOf.end()) {
      difference.deletions.push_back(int(i));
    } else {
      difference.moves.emplace_back(int(i), found->second);
      newRowOf.erase(found);
    }
  }
  // The map gives rows in key order, so they are sorted by row below.
  for (const auto& [key, row] : newRowOf) difference.insertions.push_back(row);
  std::sort(difference.deletions.begin(), difference.deletions.end(), std::greater<int>());
  std::sort(difference.insertions.begin(), difference.insertions.end());
  return difference;
}

}  // namespace platform::uikit
