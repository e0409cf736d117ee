#include "Quorvel/SessionStore/QuorvelConversationListChanges.h"

#include <algorithm>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

namespace {

bool HasKey(const std::vector<QuorvelConversationListKey>& keys,
            const QuorvelConversationItem& row) {
  // A handful of keys against thousands of rows: the type is compared first.
  for (const QuorvelConversationListKey& key : keys) {
    if (key.first == row.conversationType && key.second == row.targetId) return true;
  }
  return false;
}

bool IsSmall(const std::vector<QuorvelConversationListKey>& keys) { return keys.size() <= 8; }

bool Listed(const std::vector<QuorvelConversationListKey>& keys,
            const QuorvelConversationItem& row) {
  if (IsSmall(keys)) return HasKey(keys, row);
  return std::binary_search(keys.begin(), keys.end(),
                            QuorvelConversationListKey{row.conversationType, row.targetId});
}

}  // namespace

bool ConversationRowsDiffer(const std::vector<QuorvelConversationItem>& list,
                            const std::vector<QuorvelConversationListKey>& keys,
                            const std::vector<QuorvelConversationItem>& rows) {
  if (keys.empty()) return false;
  // The rows of the keys keep their order in a sorted list: equal rows in
  // the same order stand in the same places.
  auto next = rows.begin();
  size_t found = 0;
  for (const QuorvelConversationItem& row : list) {
    if (!Listed(keys, row)) continue;
    ++found;
    if (next == rows.end() || !(*next == row)) return true;
    ++next;
  }
  return found != rows.size();
}

void ReplaceConversationRows(std::vector<QuorvelConversationItem>& list,
                             const std::vector<QuorvelConversationListKey>& keys,
                             std::vector<QuorvelConversationItem> rows) {
  if (keys.empty()) return;
  std::erase_if(list, [&keys](const QuorvelConversationItem& row) { return Listed(keys, row); });
  // The rows left keep the list's order; each one read again goes where
  // the whole list's sort would put it.
  for (QuorvelConversationItem& row : rows) {
    auto at = std::upper_bound(list.begin(), list.end(), row,
                               &QuorvelNativeIMBridge::conversationSortOrder);
    list.insert(at, std::move(row));
  }
}
