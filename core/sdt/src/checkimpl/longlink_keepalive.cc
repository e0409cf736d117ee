/*
 * Holds one process-wide set of keep-alive callbacks, which is copied in and out under a mutex so
 * that a reader never gets a half-written set.
 */
#include "core/sdt/src/checkimpl/longlink_keepalive.h"

#include <mutex>

namespace core::sdt {
namespace {

struct Slot {
  std::mutex mutex;
  LongLinkKeepAlive keepalive;
};

Slot& GetSlot() {
  // Never deleted, so it stays usable during exit.
  static auto* slot = new Slot;
  return *slot;
}

}  // namespace

void SetLongLinkKeepAlive(const LongLinkKeepAlive& keepalive) {
  std::lock_guard<std::mutex> lock(GetSlot().mutex);
  GetSlot().keepalive = keepalive;
}

LongLinkKeepAlive GetLongLinkKeepAlive() {
  std::lock_guard<std::mutex> lock(GetSlot().mutex);
  return GetSlot().keepalive;
}

}  // namespace core::sdt
