// A user as the core stores it.
#ifndef QUORVEL_MODEL_QUORVELUSERINFO_H_
#define QUORVEL_MODEL_QUORVELUSERINFO_H_

#include <cstdint>
#include <optional>
#include <string>

class QuorvelUserInfo {
 public:
  // Copies every property of |other|, absent ones as absent; nothing when
  // |other| is absent.
  void cloneFrom(const QuorvelUserInfo* other);

  std::optional<std::string> userId;
  std::optional<std::string> username;
  std::optional<std::string> nickname;
  int64_t gender = 0;
  std::optional<std::string> avatar;
  std::optional<std::string> mobile;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> company;
  std::optional<std::string> social;
  std::optional<std::string> extra;
  std::optional<std::string> friendAlias;
  std::optional<std::string> groupAlias;
  int64_t updatedAt = 0;  // milliseconds
  int64_t userType = 0;
  bool verified = false;
};

#endif  // QUORVEL_MODEL_QUORVELUSERINFO_H_
