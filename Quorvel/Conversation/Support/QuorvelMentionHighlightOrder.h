// The order in which a message's mention texts are looked for: longest first,
// counted in UTF-16 units, so that a short name that begins a longer one
// cannot take the longer one's highlight. Equally long texts keep their order.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONHIGHLIGHTORDER_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONHIGHLIGHTORDER_H_

#include <string>
#include <utility>
#include <vector>

#include "Quorvel/Conversation/Support/QuorvelMentionTarget.h"

// A mention text ("@" and a name, or "@所有人") and what it points to.
using QuorvelMentionToken = std::pair<std::string, QuorvelMentionTarget>;

std::vector<QuorvelMentionToken> mentionHighlightOrder(std::vector<QuorvelMentionToken> tokens);

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONHIGHLIGHTORDER_H_
