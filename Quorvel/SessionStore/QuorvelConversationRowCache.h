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

class QuorvelConversationRowCache {
 public:
  // Reads the list's rows: all of them, or those of the given conversations.
  using Reader = std::function<std::vector<QuorvelConversationItem>(
      const std::optional<std::vector<std::shared_ptr<QuorvelConversation>>>& only)>;

  std::vector<QuorvelConversationItem> rows(QuorvelNativeIMBridge& bridge, const Reader& read);

 private:
  void readAgain(const std::vector<std::shared_ptr<QuorvelConversation>>& changed,
                 const Reader& read);

  bool valid_ = false;
  const QuorvelIMService* service_ = nullptr;
  uint64_t namesVersion_ = 0;
  uint64_t mark_ = 0;
  std::vector<QuorvelConversationItem> rows_;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELCONVERSATIONROWCACHE_H_
