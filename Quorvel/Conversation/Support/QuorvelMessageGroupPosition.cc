/*
 * Works out a message's place in a run from its two direct neighbours alone, so no run is scanned
 * or stored. The list has to be in display order, earlier messages first. With one sender at 0,
 * 1000 and 2000 ms, the middle message joins both ways and becomes middle, while the outer two
 * join one way and become first and last.
 */
#include "Quorvel/Conversation/Support/QuorvelMessageGroupPosition.h"

namespace {

constexpr int64_t kMaximumRunGapMillis = 300000;
constexpr int64_t kFailedStatus = 2;

}  // namespace

bool QuorvelMessagesJoinRun(const QuorvelDisplayMessage& earlier,
                            const QuorvelDisplayMessage& later) {
  if (earlier.senderUserId != later.senderUserId) return false;
  if (earlier.isOutgoing != later.isOutgoing) return false;
  if (earlier.status == kFailedStatus || later.status == kFailedStatus) return false;
  // A negative gap, from a list out of time order, ends the run just as a gap over the limit does.
  const int64_t gap = later.sentAt - earlier.sentAt;
  return gap >= 0 && gap <= kMaximumRunGapMillis;
}

QuorvelMessageGroupPosition QuorvelMessageGroupPositionAt(
    const std::vector<QuorvelDisplayMessage>& messages, size_t index) {
  // An index past the end, or any index into an empty list, gives single instead of reading out of
  // bounds.
  if (index >= messages.size()) return QuorvelMessageGroupPosition::single;
  // The index test must come first: index is unsigned, so index - 1 at 0 would wrap around.
  const bool joinsPrevious =
      index > 0 && QuorvelMessagesJoinRun(messages[index - 1], messages[index]);
  const bool joinsNext =
      index + 1 < messages.size() && QuorvelMessagesJoinRun(messages[index], messages[index + 1]);
  if (joinsPrevious && joinsNext) return QuorvelMessageGroupPosition::middle;
  if (joinsPrevious) return QuorvelMessageGroupPosition::last;
  if (joinsNext) return QuorvelMessageGroupPosition::first;
  return QuorvelMessageGroupPosition::single;
}
