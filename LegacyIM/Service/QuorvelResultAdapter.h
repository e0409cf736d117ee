// How a result adapter ends: its final block runs on the main queue, and the
// adapter goes with the block, once it has run or when the queue drops it
// unrun (a queue torn down at exit), so none outlives its final call.
#ifndef LEGACYIM_SERVICE_QUORVELRESULTADAPTER_H_
#define LEGACYIM_SERVICE_QUORVELRESULTADAPTER_H_

#include <functional>
#include <memory>
#include <utility>

#include "platform/dispatch/global_queues.h"

template <typename Adapter, typename Block>
void QuorvelPostFinal(Adapter* adapter, Block block) {
  std::shared_ptr<Adapter> owned(adapter);
  platform::dispatch::MainQueue().Async(
      [owned = std::move(owned), block = std::move(block)]() mutable { block(*owned); });
}

#endif  // LEGACYIM_SERVICE_QUORVELRESULTADAPTER_H_
