// Who may turn a stored message into a recall (content type 80) or delete (81)
// notice. A notice names its target by uid only, so without this check any
// user could blank any message whose uid it learned.
#ifndef CORE_PROTO_SRC_NOTICE_AUTHORITY_H_
#define CORE_PROTO_SRC_NOTICE_AUTHORITY_H_

#include <string>

#include "core/proto/src/im_records.h"

namespace core::stn {

// True when |operatorUserId| is the target's sender or |currentUser|, or, in a
// group conversation, the group's owner or a manager as the store knows them.
// An empty operator may do nothing.
bool MayRecallOrDelete(const TMessage& target, const std::string& operatorUserId,
                       const std::string& currentUser);

// A received notice message: it must also come from the target's own
// conversation; its operator is its sender.
bool MayNoticeChange(const TMessage& notice, const TMessage& target,
                     const std::string& currentUser);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_NOTICE_AUTHORITY_H_
