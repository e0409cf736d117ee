// What the IM test server knows: its users with the three secrets a login
// token carries, each user's sync heads, and the messages held for each user.
// Plain data, guarded by the server.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_SERVER_STATE_H_
#define TESTS_SUPPORT_IM_SERVER_IM_SERVER_STATE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qtest::im {

class PbMessage;

struct ImUser {
  std::string id;
  std::string password;     // the long-link password, the token's first field
  std::string session_key;  // at least 16 characters; the first 16 key the payloads
  std::string db_key;       // the client's database key, carried in the token only
};

// The heads a CONNACK announces.
struct ImHeads {
  int64_t message = 0;
  int64_t friends = 0;
  int64_t friend_request = 0;
  int64_t setting = 0;
  int64_t delivery = 0;
  int64_t read = 0;
};

struct ImStoredMessage {
  int64_t uid = 0;
  std::string bytes;  // a serialised "Message"
  // Whether |bytes| decodes as a "Message"; judged once, when kept, so a
  // pull does not decode every message it hands out.
  bool readable = false;
};

class ImServerState {
 public:
  void AddUser(const ImUser& user);
  // Null when unknown.
  const ImUser* FindUser(const std::string& id) const;
  std::vector<ImUser> users() const;

  ImHeads& heads(const std::string& user_id) { return heads_[user_id]; }

  // Keeps |bytes| for |user_id| under the next uid and moves the user's
  // message head to it; returns the uid.
  int64_t AddMessage(const std::string& user_id, const std::string& bytes);
  const std::vector<ImStoredMessage>& messages(const std::string& user_id) {
    return messages_[user_id];
  }
  // One message kept for several users under one uid: NextUid gives it, and
  // AddMessage with the uid keeps it for each user and moves their heads.
  int64_t NextUid() { return ++last_uid_; }
  void AddMessage(const std::string& user_id, int64_t uid, const std::string& bytes);
  // The same for each of |user_ids|, with the bytes of |message|: made here,
  // they decode by construction.
  void AddMessage(const std::vector<std::string>& user_ids, int64_t uid, const PbMessage& message);
  // Replaces (empty |bytes|: removes) every user's copy of |uid|; the heads
  // stay. Returns the number of copies changed.
  int ReplaceMessage(int64_t uid, const std::string& bytes);

  // Every user's kept messages, and the uid counter, for a server that
  // saves them and gives them back after a restart.
  const std::map<std::string, std::vector<ImStoredMessage>>& all_messages() const {
    return messages_;
  }
  int64_t last_uid() const { return last_uid_; }
  // Raises the counter so that NextUid never hands out |uid| or a lower one.
  void RaiseLastUid(int64_t uid) {
    if (last_uid_ < uid) last_uid_ = uid;
  }

 private:
  void Keep(const std::vector<std::string>& user_ids, int64_t uid, const std::string& bytes,
            bool readable);

  std::map<std::string, ImUser> users_;
  std::map<std::string, ImHeads> heads_;
  std::map<std::string, std::vector<ImStoredMessage>> messages_;
  int64_t last_uid_ = 0;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_SERVER_STATE_H_
