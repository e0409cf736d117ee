#include "Quorvel/SessionStore/QuorvelConversationRowCache.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

std::vector<QuorvelConversationItem> QuorvelConversationRowCache::rows(
    QuorvelNativeIMBridge& bridge, const Reader& read) {
  QuorvelIMService* im = bridge.imService();
  if (im == nullptr) {
    valid_ = false;
    return read(std::nullopt);
  }
  // Taken before anything is read: a write made while reading is then
  // among the changes of the next call.
  const uint64_t mark = im->conversationChangeMark();
  const uint64_t namesVersion = bridge.namesVersion();
  if (valid_ && service_ == im && namesVersion_ == namesVersion) {
    if (std::optional<std::vector<std::shared_ptr<QuorvelConversation>>> changed =
            im->conversationsChangedSince(mark_)) {
      mark_ = mark;
      if (!changed->empty()) readAgain(*changed, read);
      return rows_;
    }
  }
  rows_ = read(std::nullopt);
  valid_ = true;
  service_ = im;
  namesVersion_ = namesVersion;
  mark_ = mark;
  return rows_;
}

void QuorvelConversationRowCache::readAgain(
    const std::vector<std::shared_ptr<QuorvelConversation>>& changed, const Reader& read) {
  // The lists hold line 0 alone.
  std::vector<std::shared_ptr<QuorvelConversation>> wanted;
  std::set<std::pair<int64_t, std::string>> keys;
  for (const auto& conversation : changed) {
    if (conversation == nullptr || conversation->line != 0 || !conversation->targetId) continue;
    wanted.push_back(conversation);
    keys.emplace(conversation->conversationType, *conversation->targetId);
  }
  if (wanted.empty()) return;
  std::erase_if(rows_, [&keys](const QuorvelConversationItem& row) {
    return keys.count({row.conversationType, row.targetId}) != 0;
  });
  // The rows left keep the list's order; each one read again goes where
  // the whole list's sort would put it.
  for (QuorvelConversationItem& row : read(wanted)) {
    auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                               &QuorvelNativeIMBridge::conversationSortOrder);
    rows_.insert(at, std::move(row));
  }
}
