// One conversation list of the bridge as last read, brought up to date by
// reading again only the rows of the conversations that the store's writes
// touched since; the whole list is read again when a write may have touched
// every row, when the bridge's names in memory changed, or on another IM
// service. What it gives is what reading the whole list would give.
#ifndef QUORVEL_SESSIONSTORE_QUORVELCONVERSATIONROWCACHE_H_
#define QUORVEL_SESSIONSTORE_QUORVELCONVERSATIONROWCACHE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelNativeIMBridge.h"
#include "Quorvel/SessionStore/QuorvelConversationListChanges.h"

class QuorvelConversationRowCache {
 public:
  // Reads the list's rows: all of them, or those of the given conversations.
  using Reader = std::function<std::vector<QuorvelConversationItem>(
      const std::optional<std::vector<std::shared_ptr<QuorvelConversation>>>& only)>;

  std::vector<QuorvelConversationItem> rows(QuorvelNativeIMBridge& bridge, const Reader& read);
  // The same list, numbered, as what changed since the list numbered
  // |since| when that is the one given last (by either call), else whole.
  QuorvelConversationListChanges changes(QuorvelNativeIMBridge& bridge, const Reader& read,
                                         uint64_t since);

 private:
  // Brings the rows up to date; the keys and rows read again when only
  // those were, none when the whole list was read.
  std::optional<std::pair<std::vector<QuorvelConversationListKey>,
                          std::vector<QuorvelConversationItem>>>
  update(QuorvelNativeIMBridge& bridge, const Reader& read);

  bool valid_ = false;
  const QuorvelIMService* service_ = nullptr;
  uint64_t namesVersion_ = 0;
  uint64_t mark_ = 0;
  uint64_t listNumber_ = 0;
  std::vector<QuorvelConversationItem> rows_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELCONVERSATIONROWCACHE_H_
