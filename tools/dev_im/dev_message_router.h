// "MS" with the server's judgement of who hears a message:
//  - private: the two users, unless the recipient black-listed the sender
//    (kStatusBlacklisted);
//  - group: its members; a sender who is not one, who is muted, or who is a
//    plain member of a group muted as a whole is refused (kStatusNotAllowed);
//  - chatroom: the users in the room (DevChatroomService);
//  - channel: the owner's messages reach every listener, a listener's reach
//    the owner; anyone else is refused.
// Typing notices are not kept: they go at once, as "MS" pushes, to the
// others' connections. Everything else is kept and announced by the message
// service. The sender must be the requester.
#ifndef TOOLS_DEV_IM_DEV_MESSAGE_ROUTER_H_
#define TOOLS_DEV_IM_DEV_MESSAGE_ROUTER_H_

#include <optional>
#include <string>
#include <vector>

#include "tools/dev_im/dev_chatroom_service.h"
#include "tools/dev_im/dev_im.h"

namespace devserver {

class DevMessageRouter {
 public:
  DevMessageRouter(DevIm& im, DevChatroomService& chatrooms);

 private:
  qtest::im::ImAnswer OnSend(const qtest::im::ImRequest& request);
  // The users who hear a message of |sender| to (type, target), the sender
  // first; a refusal's status when the sender may not send it.
  uint8_t Audience(const std::string& sender, int64_t type, const std::string& target,
                   std::vector<std::string>& users);

  DevIm& im_;
  DevChatroomService& chatrooms_;
};

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_MESSAGE_ROUTER_H_
