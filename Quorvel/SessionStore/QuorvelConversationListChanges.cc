#include "Quorvel/SessionStore/QuorvelConversationListChanges.h"

#include <algorithm>
#include <tuple>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"

namespace {

// The keys are sorted: one search per row, with no key made of the row.
bool Listed(const std::vector<QuorvelConversationListKey>& keys,
            const QuorvelConversationItem& row) {
  auto at = std::lower_bound(keys.begin(), keys.end(), row,
                             [](const QuorvelConversationListKey& key, const auto& item) {
                               return std::tie(key.first, key.second) <
                                      std::tie(item.conversationType, item.targetId);
                             });
  return at != keys.end() && at->first == row.conversationType && at->second == row.targetId;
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
