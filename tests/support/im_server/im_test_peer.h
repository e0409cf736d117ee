// A second IM client for tests of what one user's action does to another:
// a bare long-link connection that logs in as a user of the server, sends
// requests and reads their answers and the pushes meant for it, on the
// test's own thread. The real client stays the one under test; the peer only
// speaks the wire format as plainly as a test can read it.
//
//   ImTestPeer bob(server, kBob, "bob-phone");
//   ASSERT_TRUE(bob.connected());
//   ImAnswer answer = bob.Publish("FHR", request.Bytes());
//   ASSERT_TRUE(bob.WaitForPush("FN"));
#ifndef TESTS_SUPPORT_IM_SERVER_IM_TEST_PEER_H_
#define TESTS_SUPPORT_IM_SERVER_IM_TEST_PEER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/im_server/im_test_server.h"

namespace qtest::im {

struct ImPush {
  std::string topic;
  std::string payload;  // plain, as pushes travel
};

class ImTestPeer {
 public:
  // Connects to |server|'s long link and logs in as |user|; connected() says
  // whether the CONNACK accepted it.
  ImTestPeer(ImTestServer& server, const ImUser& user, const std::string& client_id);
  ~ImTestPeer();
  ImTestPeer(const ImTestPeer&) = delete;
  ImTestPeer& operator=(const ImTestPeer&) = delete;

  bool connected() const { return connected_; }

  // Sends |payload| (plain; encrypted here) on |topic| and waits for its
  // answer, decrypted. Status kStatusRejected with an empty body when no
  // answer came.
  ImAnswer Publish(const std::string& topic, const std::string& payload);
  // The first push of |topic| not taken yet, waiting for it with a generous
  // bound; taken pushes are not given again.
  std::optional<ImPush> WaitForPush(const std::string& topic, int timeout_ms = 20000);
  // Whether a push of |topic| came (reading what arrived until now).
  bool HasPush(const std::string& topic);

 private:
  // Reads packets until |timeout_ms| passed or one is the answer of
  // |packet_id| (0: none wanted); keeps the pushes. Nothing on a timeout.
  std::optional<std::string> ReadUntil(uint16_t packet_id, int timeout_ms);
  bool SendAll(const std::string& bytes);
  std::string Key() const;

  int fd_ = -1;
  ImUser user_;
  bool connected_ = false;
  uint16_t next_id_ = 1;
  std::string in_;
  std::vector<ImPush> pushes_;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_TEST_PEER_H_
