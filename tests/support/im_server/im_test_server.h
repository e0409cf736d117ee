// A loopback IM server for tests: a small model of the server side of the IM
// protocol, written from what the client sends and expects. It listens on
// 127.0.0.1 on two ports:
//  - the long link: CONNECT answered with CONNACK (the password checked
//    against the user's, a ConnectAckPayload with the user's heads and the
//    server time), PINGREQ with PINGRESP, PUBLISH requests with PUBACK
//    bodies (status byte, encrypted answer), pushes the test asks for;
//  - the short link: POST "/route" (the route lookup) and "/im" (a request of
//    any topic), each an encrypted ImHttpRequest, answered with the status
//    byte and the encrypted answer.
// Payloads are encrypted with the user's session key (the first 16 bytes of
// the session key text), identities and login tokens with the built-in key.
// Handlers answer topics; scripted faults replace answers at one exchange
// point. Every request is recorded. Handlers run on the server's thread with
// no lock held, so they may call back into the server.
#ifndef TESTS_SUPPORT_IM_SERVER_IM_TEST_SERVER_H_
#define TESTS_SUPPORT_IM_SERVER_IM_TEST_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/im_server/im_http.h"
#include "tests/support/im_server/im_server_state.h"

namespace qtest::im {

// CONNACK return codes the client knows.
enum : uint8_t {
  kConnAckAccepted = 0,
  kConnAckRejected = 2,
  kConnAckRedirect = 6,
};

// Business status bytes of answers.
enum : uint8_t {
  kStatusOk = 0,
  kStatusKeyMismatch = 1,
  kStatusTokenInvalid = 6,
  kStatusRejected = 245,
};

struct ImRequest {
  enum Kind { kRoute, kIm, kConnect, kPing, kPublish, kPubAck, kDisconnect };
  Kind kind = kPublish;
  int connection = -1;  // long-link connection index; -1 on the short link
  std::string user;     // the user it was read as; empty when none
  std::string client_id;
  std::string topic;     // publish and short-link requests
  std::string payload;   // decrypted request bytes (CONNECT: the password)
  bool readable = true;  // false when the protected part did not decrypt or parse
  uint16_t packet_id = 0;
  uint8_t flags = 0;                           // CONNECT flags, DISCONNECT's low nibble
  uint16_t keep_alive = 0;                     // CONNECT
  uint8_t level = 0;                           // CONNECT protocol level
  std::string token;                           // short link: the wrapper's token
  std::map<std::string, std::string> headers;  // short link, names in lower case
  int answer = -1;  // CONNACK code or status byte sent; -1 when none was sent
};

struct ImAnswer {
  uint8_t status = kStatusOk;
  std::string body;  // plaintext; encrypted by the server when not empty
};

using ImTopicHandler = std::function<ImAnswer(const ImRequest&)>;

// Where a scripted fault applies.
enum class ImPoint { kRoute, kIm, kConnect, kPing, kPublish };

enum class ImFault {
  kNone,
  kSilence,  // no answer; the connection stays open
  kClose,    // the connection is closed instead of answered
  // An answer the client cannot read: CONNECT gets a CONNACK too short to
  // carry a code, PINGREQ a packet of a reserved type, PUBLISH and the short
  // link the status byte 0 followed by bytes that are no ciphertext.
  kGarbage,
  // As kSilence, and a publish is not handled either (what it carried is
  // not kept): a server that hung while its links stay open. Last, so that
  // the values tests print for the others stay as they were.
  kDrop,
};

// Where the server listens; port 0 lets the kernel choose.
struct ImListen {
  std::string address = "127.0.0.1";
  uint16_t long_port = 0;
  uint16_t short_port = 0;
};

struct ImScript {
  ImFault fault = ImFault::kNone;
  int delay_ms = 0;  // the answer (or the fault) comes this much later
  int times = -1;    // exchanges it applies to; -1 every one
};

class ImTestServer {
 public:
  // |builtin_key|: the deployment's built-in payload key, as the client has it.
  explicit ImTestServer(const std::string& builtin_key);
  // As above, on the given address and ports; ok() is false when the
  // address does not parse or a port cannot be bound.
  ImTestServer(const std::string& builtin_key, const ImListen& listen);
  ~ImTestServer();
  // Ends the server's thread; no handler runs after it returns. A fixture
  // whose topic services are destroyed before the server calls it first.
  void Stop();

  ImTestServer(const ImTestServer&) = delete;
  ImTestServer& operator=(const ImTestServer&) = delete;

  bool ok() const { return long_port_ != 0 && short_port_ != 0; }
  uint16_t long_port() const { return long_port_; }
  uint16_t short_port() const { return short_port_; }

  void AddUser(const ImUser& user);
  // The login token the App API would hand |user_id|; empty when unknown.
  std::string TokenFor(const std::string& user_id) const;
  // A token of any plaintext, as the App API would wrap it.
  std::string MakeToken(const std::string& plaintext) const;

  // Changes the server's data under its lock.
  void Update(const std::function<void(ImServerState&)>& change);
  ImHeads heads(const std::string& user_id);

  // The route answer; by default 127.0.0.1 with this server's two ports.
  void SetRoute(const std::string& host, int64_t long_port, int64_t short_port);
  // Answers every CONNECT with |code| (and the usual payload) whatever the
  // credentials; nothing restores the check.
  void SetConnAckCode(std::optional<uint8_t> code);
  // The server time CONNACK announces, ms; by default the wall clock.
  void SetClock(std::function<int64_t()> now_ms);

  // Answers |topic| (long link and "/im"; "ROUTE" replaces the route answer).
  // Topics without a handler are answered with status 0 and no body.
  void Handle(const std::string& topic, ImTopicHandler handler);
  void Script(ImPoint point, const ImScript& script);
  // As Script, for the publishes of |topic| only; the others are answered as
  // usual until one of |topic| comes.
  void ScriptTopic(const std::string& topic, const ImScript& script);

  // Sends |payload| (plain protobuf, as pushes travel) on the newest
  // authenticated connection of |user_id|; false when there is none.
  bool Push(const std::string& user_id, const std::string& topic, const std::string& payload,
            int qos = 1, uint16_t packet_id = 1);
  bool SendRaw(const std::string& user_id, const std::string& bytes);
  // Sends |payload| on every authenticated connection of |user_id| but the
  // one numbered |except_connection| (the one whose request made the change,
  // which learns of it from its answer); returns how many got it.
  size_t PushAll(const std::string& user_id, const std::string& topic, const std::string& payload,
                 int except_connection = -1);
  // Closes every long-link connection.
  void CloseLongLinks();

  std::vector<ImRequest> requests() const;
  size_t Count(ImRequest::Kind kind) const;
  size_t long_connections() const;
  size_t open_long_connections() const;
  // Whether |user_id| has a long-link connection whose CONNECT was accepted.
  bool connected(const std::string& user_id) const;
  // Wait, with a generous bound, until the condition holds.
  bool WaitForCount(ImRequest::Kind kind, size_t count, int timeout_ms = 20000) const;
  bool WaitForLongConnections(size_t count, int timeout_ms = 20000) const;
  // Until |user| made |count| long-link publishes of |topic|, each handled
  // (a message it carried is kept) before it counts.
  bool WaitForPublishes(const std::string& user, const std::string& topic, size_t count,
                        int timeout_ms = 20000) const;

 private:
  using Clock = std::chrono::steady_clock;

  struct Connection {
    int fd = -1;
    int index = 0;
    bool http = false;
    std::string in;
    std::string out;
    bool close_after_flush = false;
    std::string user;  // set by an accepted CONNECT
  };
  struct Scheduled {
    Clock::time_point due;
    int connection = 0;
    std::string bytes;
    bool close = false;
  };

  void Run();
  void Wake();
  void Accept(int listen_fd, bool http);
  bool Read(Connection& conn);
  bool Flush(Connection& conn);
  void Close(int index);
  // One whole packet or request; false drops the connection.
  bool OnPacket(Connection& conn, uint8_t first_byte, const std::string& remaining);
  bool OnConnect(Connection& conn, const std::string& remaining);
  bool OnPublish(Connection& conn, uint8_t first_byte, const std::string& remaining);
  void OnHttp(Connection& conn, const HttpRequest& request);
  // The answer of a topic, with the lock released around the handler.
  ImAnswer Answer(const ImRequest& request, std::unique_lock<std::mutex>& lock);
  ImAnswer RouteAnswer();

  // Applies the fault of |point|; returns it (kNone: answer normally). A
  // publish script bound to another topic than |topic| waits.
  ImScript TakeScript(ImPoint point, const std::string& topic = std::string());
  // The fault TakeScript would apply, left in place.
  ImFault PendingFault(ImPoint point, const std::string& topic) const;
  // Queues |bytes| (or the fault's action) on |connection|.
  void Send(int connection, const ImScript& script, const std::string& bytes,
            const std::string& garbage);
  void Record(const ImRequest& request);

  std::string KeyOf(const ImUser& user) const;
  std::string Encrypt(const std::string& key, const std::string& data) const;

  std::string builtin_key_;
  int long_fd_ = -1;
  int short_fd_ = -1;
  int wake_fd_ = -1;
  uint16_t long_port_ = 0;
  uint16_t short_port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;

  ImServerState state_;
  std::string route_host_ = "127.0.0.1";
  int64_t route_long_port_ = 0;
  int64_t route_short_port_ = 0;
  std::optional<uint8_t> connack_code_;
  std::function<int64_t()> now_ms_;
  std::map<std::string, ImTopicHandler> handlers_;
  std::map<ImPoint, ImScript> scripts_;
  std::string script_topic_;  // of the publish script; empty: any topic

  std::map<int, Connection> open_;
  int accepted_ = 0;
  size_t long_accepted_ = 0;
  std::list<Scheduled> scheduled_;
  std::vector<ImRequest> requests_;

  std::thread thread_;
};

}  // namespace qtest::im

#endif  // TESTS_SUPPORT_IM_SERVER_IM_TEST_SERVER_H_
