/*
 * Keeps each user's messages in the order they were added, together with the user's message head.
 * One uid counter serves all users, so a message shared by several sits in each list under the
 * same uid, and a replacement by uid reaches every copy.
 */
#include "tests/support/im_server/im_server_state.h"

#include "tests/support/im_server/im_schema.h"

namespace qtest::im {
namespace {

bool Readable(const std::string& bytes) { return PbMessage::Parse("Message", bytes) != nullptr; }

}  // namespace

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
  messages_[user_id].push_back({uid, bytes, Readable(bytes)});
  heads_[user_id].message = uid;
  return uid;
}

void ImServerState::AddMessage(const std::string& user_id, int64_t uid, const std::string& bytes) {
  Keep({user_id}, uid, bytes, Readable(bytes));
}

void ImServerState::AddMessage(const std::vector<std::string>& user_ids, int64_t uid,
                               const PbMessage& message) {
  Keep(user_ids, uid, message.Bytes(), true);
}

// The uid counter is not touched, so a caller that brings its own uids has to raise it with
// RaiseLastUid.
void ImServerState::Keep(const std::vector<std::string>& user_ids, int64_t uid,
                         const std::string& bytes, bool readable) {
  for (const std::string& user_id : user_ids) {
    messages_[user_id].push_back({uid, bytes, readable});
    // The head only rises here: with a head of 9, keeping uid 7 stores the message and leaves 9.
    if (heads_[user_id].message < uid) heads_[user_id].message = uid;
  }
}

int ImServerState::ReplaceMessage(int64_t uid, const std::string& bytes) {
  int changed = 0;
  bool readable = Readable(bytes);
  for (auto& [user, list] : messages_) {
    for (auto it = list.begin(); it != list.end();) {
      if (it->uid != uid) {
        ++it;
        continue;
      }
      ++changed;
      if (bytes.empty()) {
        // erase returns the element after the removed one, so this branch must not advance the
        // iterator again.
        it = list.erase(it);
      } else {
        it->bytes = bytes;
        it->readable = readable;
        ++it;
      }
    }
  }
  return changed;
}

}  // namespace qtest::im
