// The network service. For now it holds what the model needs of it: the id
// of the user it was last told to connect as.
#ifndef LEGACYIM_SERVICE_QUORVELNETWORKSERVICE_H_
#define LEGACYIM_SERVICE_QUORVELNETWORKSERVICE_H_

#include <mutex>
#include <optional>
#include <string>

class QuorvelNetworkService {
 public:
  static QuorvelNetworkService& sharedInstance();

  // Absent before the first login and after a disconnect.
  std::optional<std::string> userId() const;
  void setUserId(std::optional<std::string> userId);

 private:
  QuorvelNetworkService() = default;

  mutable std::mutex mutex_;
  std::optional<std::string> user_id_;
};

#endif  // LEGACYIM_SERVICE_QUORVELNETWORKSERVICE_H_
