// The sent marks of the acknowledgements the long link hands over in one
// pass: each acknowledged send's row is kept for the pass's end, where all of
// them are marked in one transaction and each send reports its success (or
// failure) once that transaction is committed. A pass of several sends, or
// one that finds earlier sends still being marked, is marked on a thread of
// the store's, which then makes the sends' reports: the transport's thread
// goes back to its answers and publishes meanwhile. A lone send is marked
// on the transport's thread at the pass's end. Outside a pass a send is
// marked at once, in a transaction of its own.
#ifndef CORE_PROTO_SRC_BUSINESS_ACKNOWLEDGED_SENDS_H_
#define CORE_PROTO_SRC_BUSINESS_ACKNOWLEDGED_SENDS_H_

#include <cstdint>

namespace core::stn {

class MessagePublishCallback;

// Called by the hub around each pass, on the transport's thread.
void BeginAcknowledgementPass();
void EndAcknowledgementPass();

// Takes |callback|'s acknowledged row (server uid and time) for the end of
// the pass open on this thread, where the callback ends; false when no pass
// is open.
bool DeferAcknowledgedSend(MessagePublishCallback* callback, int64_t uid, int64_t timestamp);

// Returns once every send of an ended pass has ended (at once on the thread
// that ends them). A logout and the core's destroy wait for them.
void WaitForAcknowledgedSends();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_ACKNOWLEDGED_SENDS_H_
