#include "Quorvel/ConversationList/ConversationListDifference.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The positions of |values| (all different) that form a longest increasing
// run, in order: patience sorting, n log n.
std::vector<bool> LongestIncreasingRun(const std::vector<int>& values) {
  std::vector<int> tails;  // index into values of the smallest tail of each length
  std::vector<int> before(values.size(), -1);
  for (int i = 0; i < int(values.size()); ++i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                               [&](int tail, int value) { return values[tail] < value; });
    if (at != tails.begin()) before[i] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<bool> inRun(values.size(), false);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[i]) inRun[i] = true;
  return inRun;
}

}  // namespace

ConversationListChange ConversationListDifference(const std::vector<std::string>& oldKeys,
                                                  const std::vector<std::string>& newKeys) {
  ConversationListChange change;
  // Each key's rows in the new list; a key held twice pairs its occurrences
  // in order.
  std::unordered_map<std::string, std::vector<int>> newRows;
  newRows.reserve(newKeys.size());
  for (int i = 0; i < int(newKeys.size()); ++i) newRows[newKeys[i]].push_back(i);
  std::unordered_map<std::string, size_t> seen;
  seen.reserve(oldKeys.size());

  // The rows both lists hold, in the old order, with their new rows.
  std::vector<int> oldCommon;
  std::vector<int> newOfCommon;
  std::vector<bool> kept(newKeys.size(), false);
  for (int i = 0; i < int(oldKeys.size()); ++i) {
    auto rows = newRows.find(oldKeys[i]);
    const size_t occurrence = seen[oldKeys[i]]++;
    if (rows == newRows.end() || occurrence >= rows->second.size()) {
      change.deletions.push_back(i);
      continue;
    }
    const int to = rows->second[occurrence];
    oldCommon.push_back(i);
    newOfCommon.push_back(to);
    kept[size_t(to)] = true;
  }
  for (int i = 0; i < int(newKeys.size()); ++i) {
    if (!kept[size_t(i)]) change.insertions.push_back(i);
  }

  // The longest run kept in order stays; every other common row moves.
  const std::vector<bool> staying = LongestIncreasingRun(newOfCommon);
  for (size_t i = 0; i < oldCommon.size(); ++i) {
    if (!staying[i]) change.moves.emplace_back(oldCommon[i], newOfCommon[i]);
  }
  std::reverse(change.deletions.begin(), change.deletions.end());
  return change;
}
