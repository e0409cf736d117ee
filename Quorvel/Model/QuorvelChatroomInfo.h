// A chatroom as the server describes it.
#ifndef QUORVEL_MODEL_QUORVELCHATROOMINFO_H_
#define QUORVEL_MODEL_QUORVELCHATROOMINFO_H_

#include <cstdint>
#include <optional>
#include <string>

// A plain record without behaviour: text fields start unset and numbers at 0, so a memberCount of
// 0 may also mean that it was not filled in.
class QuorvelChatroomInfo {
 public:
  std::optional<std::string> chatroomId;
  std::optional<std::string> title;
  std::optional<std::string> chatroomDescription;
  std::optional<std::string> avatar;
  std::optional<std::string> extra;
  int64_t status = 0;
  int64_t memberCount = 0;
  int64_t createdAt = 0;  // milliseconds
  int64_t updatedAt = 0;  // milliseconds
};

#endif  // QUORVEL_MODEL_QUORVELCHATROOMINFO_H_
