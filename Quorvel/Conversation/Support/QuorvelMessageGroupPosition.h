// Where a message stands in a run of messages of one sender: alone, or the
// first, a middle or the last one of the run. The message cell rounds its
// bubble's corners and spaces its row by it.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELMESSAGEGROUPPOSITION_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELMESSAGEGROUPPOSITION_H_

#include <cstddef>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"

enum class QuorvelMessageGroupPosition { single, first, middle, last };

// Whether |later| continues the run of |earlier|: same sender and direction,
// neither failed (status 2), and |later| sent 0 to 300000 ms after |earlier|.
bool QuorvelMessagesJoinRun(const QuorvelDisplayMessage& earlier,
                            const QuorvelDisplayMessage& later);

// The position of messages[index] among its neighbours in |messages|.
QuorvelMessageGroupPosition QuorvelMessageGroupPositionAt(
    const std::vector<QuorvelDisplayMessage>& messages, size_t index);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELMESSAGEGROUPPOSITION_H_
