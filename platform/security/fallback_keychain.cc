/*
 * Puts two keychains behind one interface and asks the primary first. A lookup stops at the first
 * success, an add reaches the fallback only when the primary fails for a reason other than a
 * duplicate, and a removal runs on both. When a lookup or removal succeeds in neither store, the
 * primary's status is returned unless it only says that nothing was found.
 */
#include "platform/security/fallback_keychain.h"

#include <string>
#include <utility>

#include "core/log/qlogger.h"

namespace platform::security {
namespace {

constexpr char kTag[] = "platform.security";

}  // namespace

FallbackKeychain::FallbackKeychain(std::unique_ptr<Keychain> primary,
                                   std::unique_ptr<Keychain> fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

KeychainStatus FallbackKeychain::copyMatching(const KeychainQuery& query, std::string* data) {
  const KeychainStatus primary = primary_->copyMatching(query, data);
  if (primary == kKeychainSuccess) return primary;
  const KeychainStatus fallback = fallback_->copyMatching(query, data);
  if (fallback == kKeychainSuccess) return fallback;
  // A store that failed says more than one that holds nothing.
  return primary != kKeychainItemNotFound ? primary : fallback;
}

KeychainStatus FallbackKeychain::add(const KeychainQuery& query, std::string_view data,
                                     KeychainAccessibility accessibility) {
  // Both stores are searched, since an item held by the fallback could otherwise gain a second
  // copy in the primary. Null data asks only whether the item exists.
  if (copyMatching(query, nullptr) == kKeychainSuccess) return kKeychainDuplicateItem;
  const KeychainStatus primary = primary_->add(query, data, accessibility);
  if (primary == kKeychainSuccess || primary == kKeychainDuplicateItem) return primary;
  // The line names the stores and the status, but nothing of the item.
  qwarn(kTag) << "Keychain: " << primary_->description() << " refused the item ("
              << std::to_string(primary) << "); keeping it in " << fallback_->description();
  return fallback_->add(query, data, accessibility);
}

KeychainStatus FallbackKeychain::remove(const KeychainQuery& query) {
  const KeychainStatus primary = primary_->remove(query);
  // Runs whatever the primary answered: a copy left here would be found by the next copyMatching.
  const KeychainStatus fallback = fallback_->remove(query);
  // Not found plus success counts as success, but an error plus success returns the error, even
  // though one copy is gone.
  if (primary == kKeychainSuccess || fallback == kKeychainSuccess) {
    // Something of the item may be left in a store that failed.
    if (primary != kKeychainSuccess && primary != kKeychainItemNotFound) return primary;
    if (fallback != kKeychainSuccess && fallback != kKeychainItemNotFound) return fallback;
    return kKeychainSuccess;
  }
  // Not found plus an I/O error gives the I/O error; twice not found gives not found.
  return primary != kKeychainItemNotFound ? primary : fallback;
}

std::string FallbackKeychain::description() const {
  return primary_->description() + ", else " + fallback_->description();
}

}  // namespace platform::security
