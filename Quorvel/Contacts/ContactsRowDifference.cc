/*
 * Turns two id lists into moves, removals and insertions, then into table updates. Ids are made
 * unique, matched by old offset, and the longest run still in order stays put; other matched rows
 * become moves.
 */
#include "Quorvel/Contacts/ContactsRowDifference.h"

#include <algorithm>
#include <map>

namespace {

// Each id with the number of times it occurred before: unique tokens, so
// the longest shared run is a longest increasing run of old offsets.
std::vector<std::pair<std::string, int>> Tokens(const std::vector<std::string>& ids) {
  std::map<std::string, int> seen;
  std::vector<std::pair<std::string, int>> tokens;
  tokens.reserve(ids.size());
  // A new id starts at zero, so a, b, a becomes (a,0), (b,0), (a,1).
  for (const std::string& id : ids) tokens.emplace_back(id, seen[id]++);
  return tokens;
}

// The positions in |values| of one longest strictly increasing run.
std::vector<size_t> LongestIncreasingRun(const std::vector<int>& values) {
  std::vector<size_t> tails;  // position of the smallest tail of each length
  std::vector<long> previous(values.size(), -1);
  for (size_t i = 0; i < values.size(); ++i) {
    // The tail values increase with length, which allows the binary search. Taking the first tail
    // not less than the value keeps the run strictly increasing.
    auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                               [&values](size_t t, int v) { return values[t] < v; });
    if (at != tails.begin()) previous[i] = static_cast<long>(*(at - 1));
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<size_t> run;
  // Follows the links back from the last tail, hence the reversal; with no values the loop is
  // skipped.
  for (long i = tails.empty() ? -1 : static_cast<long>(tails.back()); i >= 0; i = previous[i]) {
    run.push_back(static_cast<size_t>(i));
  }
  std::reverse(run.begin(), run.end());
  return run;
}

}  // namespace

// From a, b, c to c, a, d: the kept old offsets are 2 and 0, and the run keeps a. So c moves from
// 2 to 0, b is removed at 1 and d inserted at 2.
ContactsRowDifference ContactsRowDifference::between(const std::vector<std::string>& oldIds,
                                                     const std::vector<std::string>& newIds) {
  const auto oldTokens = Tokens(oldIds);
  const auto newTokens = Tokens(newIds);
  std::map<std::pair<std::string, int>, int> oldOffsets;
  for (size_t i = 0; i < oldTokens.size(); ++i) oldOffsets[oldTokens[i]] = static_cast<int>(i);

  // New offsets of rows kept, with the old offset of each.
  std::vector<int> keptNew;
  std::vector<int> keptOld;
  std::vector<bool> oldKept(oldIds.size(), false);
  ContactsRowDifference difference;
  for (size_t i = 0; i < newTokens.size(); ++i) {
    auto found = oldOffsets.find(newTokens[i]);
    if (found == oldOffsets.end()) {
      difference.insertions.push_back(static_cast<int>(i));
      continue;
    }
    keptNew.push_back(static_cast<int>(i));
    keptOld.push_back(found->second);
    oldKept[static_cast<size_t>(found->second)] = true;
  }
  std::vector<bool> inRun(keptOld.size(), false);
  for (size_t position : LongestIncreasingRun(keptOld)) inRun[position] = true;
  for (size_t k = 0; k < keptOld.size(); ++k) {
    if (!inRun[k]) difference.moves.emplace_back(keptOld[k], keptNew[k]);
  }
  // Counting down gives the largest-first order the removals promise.
  for (int i = static_cast<int>(oldIds.size()) - 1; i >= 0; --i) {
    if (!oldKept[static_cast<size_t>(i)]) difference.removals.push_back(i);
  }
  return difference;
}

void ContactsRowDifference::applyToSection(platform::uikit::UITableView& table, int section) const {
  using platform::uikit::NSIndexPath;
  std::vector<NSIndexPath> deletions;
  std::vector<NSIndexPath> insertions;
  for (const auto& [from, to] : moves) {
    deletions.push_back({section, from});
    insertions.push_back({section, to});
  }
  for (int from : removals) deletions.push_back({section, from});
  for (int to : this->insertions) insertions.push_back({section, to});
  // Sorting through reverse iterators puts the largest old offset first, with the moved rows
  // merged in among the removals.
  std::sort(deletions.rbegin(), deletions.rend());
  std::sort(insertions.begin(), insertions.end());
  const auto none = platform::uikit::UITableViewRowAnimation::none;
  if (!deletions.empty()) table.deleteRows(deletions, none);
  if (!insertions.empty()) table.insertRows(insertions, none);
}
