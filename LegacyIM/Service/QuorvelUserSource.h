// A user directory that may stand in for the core: when the IM service has
// one, the user search, the single user read and the own profile change go
// to it instead of the server, with the same arguments.
#ifndef LEGACYIM_SERVICE_QUORVELUSERSOURCE_H_
#define LEGACYIM_SERVICE_QUORVELUSERSOURCE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Model/QuorvelUserInfo.h"

class QuorvelUserSource {
 public:
  using UserInfos = std::vector<std::shared_ptr<QuorvelUserInfo>>;
  using SearchUserSuccessBlock = std::function<void(const UserInfos& users)>;
  using SuccessBlock = std::function<void()>;
  using ErrorBlock = std::function<void(int errorCode)>;
  // Profile field kind to its new value.
  using ProfileValues = std::map<int64_t, std::string>;

  virtual ~QuorvelUserSource() = default;

  virtual void searchUser(const std::optional<std::string>& keyword, int64_t mode, int64_t page,
                          SearchUserSuccessBlock success, ErrorBlock error) = 0;
  virtual std::shared_ptr<QuorvelUserInfo> getUserInfo(const std::optional<std::string>& userId,
                                                       bool refresh) = 0;
  virtual void modifyMyInfo(const ProfileValues& values, SuccessBlock success,
                            ErrorBlock error) = 0;
};

#endif  // LEGACYIM_SERVICE_QUORVELUSERSOURCE_H_
