#include "tests/support/im_server/im_server_state.h"

namespace qtest::im {

void ImServerState::AddUser(const ImUser& user) { users_[user.id] = user; }

const ImUser* ImServerState::FindUser(const std::string& id) const {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

std::vector<ImUser> ImServerState::users() const {
  std::vector<ImUser> out;
  for (const auto& [id, user] : users_) out.push_back(user);
  return out;
}

int64_t ImServerState::AddMessage(const std::string& user_id, const std::string& bytes) {
  int64_t uid = ++last_uid_;
  messages_[user_id].push_back({uid, bytes});
  heads_[user_id].message = uid;
  return uid;
}

}  // namespace qtest::im
