// Chatrooms: "CRJ" joins one the server has (refused with kStatusNotFound
// otherwise), "CRQ" leaves it, "CRI" answers its info, "CRMI" its member
// count and up to the asked number of members, newest first. Messages to a
// chatroom (DevMessageRouter) are kept in the room and announced to the
// users in it with an "MN" of pull type 1; "MP" with pull type 1 answers the
// messages of the rooms the asker is in that are newer than its chatroom
// head, and every other "MP" goes to the sync service as before.
#ifndef TOOLS_DEV_IM_DEV_CHATROOM_SERVICE_H_
#define TOOLS_DEV_IM_DEV_CHATROOM_SERVICE_H_

#include "tools/dev_im/dev_im.h"

namespace devserver {

class DevChatroomService {
 public:
  explicit DevChatroomService(DevIm& im);

  // Keeps |message| (from a user in the room) in chatroom |id| and
  // announces it; the message gets its uid and time. Refused with
  // kStatusNotAllowed for a sender not in the room.
  qtest::im::ImAnswer Post(const qtest::im::ImRequest& request, qtest::im::PbMessage& message,
                           const std::string& id);

 private:
  qtest::im::ImAnswer OnJoin(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnQuit(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnInfo(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnMembers(const qtest::im::ImRequest& request);
  qtest::im::ImAnswer OnPull(const qtest::im::ImRequest& request);

  DevIm& im_;
};

}  // namespace devserver

#endif  // TOOLS_DEV_IM_DEV_CHATROOM_SERVICE_H_
