#include "Quorvel/ConversationList/ConversationListDifference.h"

#include <algorithm>
#include <map>
#include <set>

ConversationListChange ConversationListDifference(const std::vector<std::string>& oldKeys,
                                                  const std::vector<std::string>& newKeys) {
  ConversationListChange change;
  std::map<std::string, int> oldRow;
  std::map<std::string, int> newRow;
  for (int i = 0; i < int(oldKeys.size()); ++i) oldRow.emplace(oldKeys[i], i);
  for (int i = 0; i < int(newKeys.size()); ++i) newRow.emplace(newKeys[i], i);

  // The keys both lists hold, in each list's order.
  std::vector<std::string> oldCommon;
  std::vector<std::string> newCommon;
  for (int i = 0; i < int(oldKeys.size()); ++i) {
    if (newRow.count(oldKeys[i]) == 0)
      change.deletions.push_back(i);
    else
      oldCommon.push_back(oldKeys[i]);
  }
  for (int i = 0; i < int(newKeys.size()); ++i) {
    if (oldRow.count(newKeys[i]) == 0)
      change.insertions.push_back(i);
    else
      newCommon.push_back(newKeys[i]);
  }

  // The longest run kept in order stays; every other common key moves.
  const size_t n = oldCommon.size();
  std::vector<std::vector<int>> length(n + 1, std::vector<int>(n + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = n; j-- > 0;) {
      length[i][j] = oldCommon[i] == newCommon[j] ? length[i + 1][j + 1] + 1
                                                  : std::max(length[i + 1][j], length[i][j + 1]);
    }
  }
  std::set<std::string> staying;
  for (size_t i = 0, j = 0; i < n && j < n;) {
    if (oldCommon[i] == newCommon[j]) {
      staying.insert(oldCommon[i]);
      ++i;
      ++j;
    } else if (length[i + 1][j] >= length[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  for (const std::string& key : oldCommon) {
    if (staying.count(key) == 0) change.moves.emplace_back(oldRow.at(key), newRow.at(key));
  }
  std::sort(change.deletions.rbegin(), change.deletions.rend());
  return change;
}
