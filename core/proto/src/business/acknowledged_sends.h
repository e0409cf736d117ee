// The sent marks of the acknowledgements the long link hands over in one
// pass: each acknowledged send's row is kept for the pass's end, where all of
// them are marked in one transaction, and each send reports its success once
// that transaction is committed (before any task that the pass started is
// written out). Outside a pass a send is marked at once, in a transaction of
// its own.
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

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_ACKNOWLEDGED_SENDS_H_
