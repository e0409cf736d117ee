/*
 * Both public calls go through update, which either patches the kept rows or reads them all, and
 * tells which it did by returning the reread part or nothing. A patch relies on the service, names
 * version and change mark saved by the update before it.
 */
#include "Quorvel/SessionStore/QuorvelConversationRowCache.h"

#include <algorithm>
#include <string>
#include <utility>

// This also moves the list number on, so a caller of changes that still holds an earlier number
// gets the whole list next time.
std::vector<QuorvelConversationItem> QuorvelConversationRowCache::rows(
    QuorvelNativeIMBridge& bridge, const Reader& read) {
  update(bridge, read);
  return rows_;
}

QuorvelConversationListChanges QuorvelConversationRowCache::changes(QuorvelNativeIMBridge& bridge,
                                                                    const Reader& read,
                                                                    uint64_t since) {
  QuorvelConversationListChanges changes;
  // Noted before update raises the number. With listNumber_ at 4, since = 4 can get a patch from 4
  // to 5, while since = 3 gets the whole list.
  changes.basedOn = listNumber_;
  auto part = update(bridge, read);
  changes.listNumber = listNumber_;
  if (part && since != 0 && since == changes.basedOn) {
    changes.changedKeys = std::move(part->first);
    changes.changedRows = std::move(part->second);
  } else {
    changes.wholeList = rows_;
  }
  return changes;
}

std::optional<std::pair<std::vector<QuorvelConversationListKey>,
                        std::vector<QuorvelConversationItem>>>
QuorvelConversationRowCache::update(QuorvelNativeIMBridge& bridge, const Reader& read) {
  ++listNumber_;
  QuorvelIMService* im = bridge.imService();
  if (im == nullptr) {
    // Without a service there is no mark to compare with, so the next update that has one must
    // read everything.
    valid_ = false;
    rows_ = read(std::nullopt);
    return std::nullopt;
  }
  // Taken before anything is read: a write made while reading is then
  // among the changes of the next call.
  const uint64_t mark = im->conversationChangeMark();
  const uint64_t namesVersion = bridge.namesVersion();
  if (valid_ && service_ == im && namesVersion_ == namesVersion) {
    if (std::optional<std::vector<std::shared_ptr<QuorvelConversation>>> changed =
            im->conversationsChangedSince(mark_)) {
      mark_ = mark;
      // The lists hold line 0 alone.
      std::vector<std::shared_ptr<QuorvelConversation>> wanted;
      std::vector<QuorvelConversationListKey> keys;
      for (const auto& conversation : *changed) {
        if (conversation == nullptr || conversation->line != 0 || !conversation->targetId) continue;
        wanted.push_back(conversation);
        keys.emplace_back(conversation->conversationType, *conversation->targetId);
      }
      // ReplaceConversationRows finds keys by binary search, so they must be sorted; a
      // conversation reported twice leaves one key.
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      std::vector<QuorvelConversationItem> reread;
      // With nothing wanted the rows stand, and the empty pair returned means "no change", unlike
      // nullopt, which means a whole read.
      if (!wanted.empty()) {
        reread = read(wanted);
        ReplaceConversationRows(rows_, keys, reread);
      }
      return std::make_pair(std::move(keys), std::move(reread));
    }
  }
  rows_ = read(std::nullopt);
  valid_ = true;
  service_ = im;
  namesVersion_ = namesVersion;
  mark_ = mark;
  return std::nullopt;
}
