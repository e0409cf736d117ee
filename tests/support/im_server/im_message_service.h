// The IM test server's message service: sending ("MS"), recall ("MR"),
// remote delete ("MD") and the history ("LRM").
//  - "MS": the message gets the next uid and the server time, is kept for the
//    sender and every recipient (private: the target; group: the members
//    set here, or the message's recipients when it names some; chatroom:
//    nobody), and is answered with the uid and the time as two big-endian
//    64-bit integers. Every connection of the users who keep it, except the
//    one that sent it, gets an "MN" push announcing its new message head.
//  - "MR": only the sender of a kept message may recall it; every copy
//    becomes a recall notice and the other users of the message get an
//    "RMN" push.
//  - "MD": the body is {"messageId":N}; only the sender may delete; every
//    copy is removed.
//  - "LRM": up to count (20 when below 1) of the asker's messages in the
//    conversation with uids below before_message_id (0: the newest), oldest
//    first.
// Refusals answer kStatusMessageRefused. Construct it after the server and
// before the client connects; it keeps its state in the server's state.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_MESSAGE_SERVICE_H_
#define TESTS_SUPPORT_IM_SERVER_IM_MESSAGE_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/im_server/im_test_server.h"

namespace qtest::im {

inline constexpr uint8_t kStatusMessageRefused = 251;

class PbMessage;

class ImMessageService {
 public:
  explicit ImMessageService(ImTestServer& server);
  ImMessageService(const ImMessageService&) = delete;
  ImMessageService& operator=(const ImMessageService&) = delete;

  void SetGroupMembers(const std::string& group_id, const std::vector<std::string>& members);
  // The time given to sent messages, ms; by default the wall clock.
  void SetClock(std::function<int64_t()> now_ms);

  // The "MS" answer with the keepers decided by the caller: for a server
  // around this service that judges who hears a message itself. |message|
  // is the request's, already checked to come from the requester.
  ImAnswer Send(const ImRequest& request, PbMessage& message,
                const std::vector<std::string>& keepers);
  // Keeps |message| under the next uid and the current time for |keepers|,
  // so that each may recall it later, and announces it to their connections
  // but |except_connection|. Returns the uid; the message carries it and the
  // time afterwards.
  int64_t Post(PbMessage& message, const std::vector<std::string>& keepers,
               int except_connection = -1);

 private:
  ImAnswer OnSend(const ImRequest& request);
  ImAnswer OnRecall(const ImRequest& request);
  ImAnswer OnDelete(const ImRequest& request);
  ImAnswer OnLoad(const ImRequest& request);
  // The users who keep a message sent by |sender|.
  std::vector<std::string> KeepersOf(const std::string& sender, int64_t type,
                                     const std::string& target,
                                     const std::vector<std::string>& recipients);
  // The asker's copy of |uid|, or empty.
  std::string FindCopy(const std::string& user, int64_t uid);

  ImTestServer& server_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> groups_;
  // Who keeps each uid, for the recall pushes.
  std::map<int64_t, std::vector<std::string>> keepers_;
  std::function<int64_t()> now_ms_;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_MESSAGE_SERVICE_H_
