/*
 * Serves the MQTT long link and the HTTP short link from one thread with a poll loop. Incoming
 * bytes are cut into packets or requests, each is recorded, and answers wait in a queue ordered by
 * due time before they reach a connection's output buffer. Test threads change the state, scripts
 * and queue under mutex_ and wake the loop through an eventfd. The loop holds that mutex except
 * while it polls or runs a topic handler, which is why a handler may call methods such as Update
 * and Push.
 */
#include "tests/support/im_server/im_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/support/fake_mqtt.h"
#include "tests/support/im_server/im_cipher.h"
#include "tests/support/im_server/im_connect.h"
#include "tests/support/im_server/im_schema.h"
#include "tests/support/nonblocking_socket.h"

namespace qtest::im {
namespace {

namespace mqtt = qtest::mqtt;

constexpr char kRouteTopic[] = "ROUTE";
// Bytes after a status byte that no cipher block can be.
constexpr char kUnreadable[] = "\x01\x02\x03\x04\x05";

int64_t ServerWallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Stamps encrypted data with the real time, even when SetClock has replaced the clock that the
// CONNACK reports.
int64_t ServerNowSeconds() { return ServerWallClockMs() / 1000; }

// Takes the wanted port and hands back the bound one; with 0 the system picks a free port, which
// getsockname then reads.
int Listen(uint16_t& port, const std::string& address = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Cleared once it is copied into the address, so the caller sees 0 if binding or listening
  // fails.
  port = 0;
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) == 1 &&
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(fd, 16) == 0) {
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  // Accept loops until accept fails, so a blocking listener would hang the server thread there.
  qtest::SetNonBlocking(fd);
  return fd;
}

std::string StatusAnswer(uint8_t status, const std::string& encrypted_body) {
  return std::string(1, static_cast<char>(status)) + encrypted_body;
}

}  // namespace

ImTestServer::ImTestServer(const std::string& builtin_key)
    : ImTestServer(builtin_key, ImListen()) {}

ImTestServer::ImTestServer(const std::string& builtin_key, const ImListen& listen)
    : builtin_key_(builtin_key), now_ms_(&ServerWallClockMs) {
  long_port_ = listen.long_port;
  short_port_ = listen.short_port;
  long_fd_ = Listen(long_port_, listen.address);
  short_fd_ = Listen(short_port_, listen.address);
  // Until SetRoute is called, the route answer leads the client back to this server's own ports.
  route_host_ = listen.address;
  route_long_port_ = long_port_;
  route_short_port_ = short_port_;
  wake_fd_ = eventfd(0, EFD_NONBLOCK);
  // Started last, because Run uses the sockets and the eventfd straight away.
  thread_ = std::thread([this] { Run(); });
}

ImTestServer::~ImTestServer() {
  // The thread has to be joined before the sockets are closed, since it polls and writes to them
  // until then.
  Stop();
  for (auto& [index, conn] : open_) close(conn.fd);
  close(long_fd_);
  close(short_fd_);
  close(wake_fd_);
}

void ImTestServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  Wake();
  // The check lets Stop be called twice, as happens when a test stops the server and the
  // destructor follows.
  if (thread_.joinable()) thread_.join();
}

void ImTestServer::AddUser(const ImUser& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.AddUser(user);
}

std::string ImTestServer::MakeToken(const std::string& plaintext) const {
  return Base64Encode(Encrypt(builtin_key_, plaintext));
}

std::string ImTestServer::TokenFor(const std::string& user_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const ImUser* user = state_.FindUser(user_id);
  if (user == nullptr) return std::string();
  // MakeToken takes no lock, so it can be called with the mutex held. The token is the three
  // values joined by bars, encrypted under the built-in key and then put in Base64.
  return MakeToken(user->password + "|" + user->session_key + "|" + user->db_key);
}

void ImTestServer::Update(const std::function<void(ImServerState&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Runs with the mutex held, so the change must not call server methods that lock it again, such
  // as heads or Push; that would deadlock.
  change(state_);
}

ImHeads ImTestServer::heads(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.heads(user_id);
}

void ImTestServer::SetRoute(const std::string& host, int64_t long_port, int64_t short_port) {
  std::lock_guard<std::mutex> lock(mutex_);
  route_host_ = host;
  route_long_port_ = long_port;
  route_short_port_ = short_port;
}

void ImTestServer::SetConnAckCode(std::optional<uint8_t> code) {
  std::lock_guard<std::mutex> lock(mutex_);
  connack_code_ = code;
}

void ImTestServer::SetClock(std::function<int64_t()> now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // OnConnect calls this clock with the mutex held, so it must not call back into methods that
  // lock.
  now_ms_ = std::move(now_ms);
}

void ImTestServer::Handle(const std::string& topic, ImTopicHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answer works on a copy of the handler, so replacing one while it runs takes effect from the
  // next request.
  handlers_[topic] = std::move(handler);
}

void ImTestServer::Script(ImPoint point, const ImScript& script) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[point] = script;
  // There is one script for publishes. Clearing the topic makes it apply to all of them, and it
  // replaces whatever ScriptTopic had set.
  if (point == ImPoint::kPublish) script_topic_.clear();
}

void ImTestServer::ScriptTopic(const std::string& topic, const ImScript& script) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[ImPoint::kPublish] = script;
  script_topic_ = topic;
}

bool ImTestServer::Push(const std::string& user_id, const std::string& topic,
                        const std::string& payload, int qos, uint16_t packet_id) {
  return SendRaw(user_id, mqtt::MakeServerPublish(topic, payload, qos, packet_id));
}

bool ImTestServer::SendRaw(const std::string& user_id, const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    int newest = -1;
    for (const auto& [index, conn] : open_) {
      // The last match is taken as the newest, which relies on open_ being walked in the order the
      // connections were accepted.
      if (!conn.http && conn.user == user_id) newest = index;
    }
    if (newest < 0) return false;
    // Goes out with a blank script, so pending faults neither touch a push nor are used up by it.
    // The true returned below means queued, not received.
    Send(newest, ImScript(), bytes, std::string());
  }
  Wake();
  return true;
}

size_t ImTestServer::PushAll(const std::string& user_id, const std::string& topic,
                             const std::string& payload, int except_connection) {
  const std::string bytes = mqtt::MakeServerPublish(topic, payload, 1, 1);
  size_t sent = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [index, conn] : open_) {
      // A connection that has not logged in has an empty user, so an empty id must not match. The
      // excepted connection lets a caller leave out one device, such as the one that caused the
      // push.
      if (conn.http || user_id.empty() || conn.user != user_id || index == except_connection) {
        continue;
      }
      Send(index, ImScript(), bytes, std::string());
      ++sent;
    }
  }
  if (sent > 0) Wake();
  return sent;
}

void ImTestServer::CloseLongLinks() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ImScript close;
    close.fault = ImFault::kClose;
    for (const auto& [index, conn] : open_) {
      // The close is queued rather than done here, so that the server thread alone closes sockets
      // while it runs, after output already waiting on the connection.
      if (!conn.http) Send(index, close, std::string(), std::string());
    }
  }
  Wake();
}

std::vector<ImRequest> ImTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t ImTestServer::Count(ImRequest::Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [&](const ImRequest& r) { return r.kind == kind; }));
}

size_t ImTestServer::long_connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return long_accepted_;
}

size_t ImTestServer::open_long_connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(open_.begin(), open_.end(),
                                           [](const auto& entry) { return !entry.second.http; }));
}

bool ImTestServer::connected(const std::string& user_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(open_.begin(), open_.end(), [&](const auto& entry) {
    // The user is set by a CONNECT that passed the password check, so a link that is merely open
    // does not count.
    return !entry.second.http && !user_id.empty() && entry.second.user == user_id;
  });
}

bool ImTestServer::WaitForCount(ImRequest::Kind kind, size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Requests recorded before the call count too, so the wait may end at once. Record wakes it for
  // each new one.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                             [&](auto& r) { return r.kind == kind; })) >= count;
  });
}

bool ImTestServer::WaitForLongConnections(size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts accepted connections, including those closed since, so a reconnect shows up as one
  // more.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return long_accepted_ >= count; });
}

bool ImTestServer::WaitForPublishes(const std::string& user, const std::string& topic, size_t count,
                                    int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](auto& r) {
             return r.kind == ImRequest::kPublish && r.user == user && r.topic == topic;
           })) >= count;
  });
}

std::string ImTestServer::KeyOf(const ImUser& user) const {
  // A session key of three bytes is padded with 13 zero bytes, and one longer than 16 is cut.
  std::string key = user.session_key.substr(0, 16);
  key.resize(16, '\0');
  // A session key that starts with five zero bytes counts as none.
  if (key.compare(0, 5, std::string(5, '\0')) == 0) return builtin_key_;
  return key;
}

std::string ImTestServer::Encrypt(const std::string& key, const std::string& data) const {
  return im::Encrypt(key, data, ServerNowSeconds());
}

void ImTestServer::Record(const ImRequest& request) {
  // The caller holds the mutex. Requests are recorded before their answer is queued, so a test
  // that sees the answer finds the request here.
  requests_.push_back(request);
  changed_.notify_all();
}

// Tells which fault TakeScript would give without using it up. Both must apply the same
// conditions, or a drop could be noticed here and not taken there.
ImFault ImTestServer::PendingFault(ImPoint point, const std::string& topic) const {
  auto it = scripts_.find(point);
  if (it == scripts_.end() || it->second.times == 0) return ImFault::kNone;
  if (point == ImPoint::kPublish && !script_topic_.empty() && script_topic_ != topic) {
    return ImFault::kNone;
  }
  return it->second.fault;
}

ImScript ImTestServer::TakeScript(ImPoint point, const std::string& topic) {
  auto it = scripts_.find(point);
  if (it == scripts_.end() || it->second.times == 0) return ImScript();
  if (point == ImPoint::kPublish && !script_topic_.empty() && script_topic_ != topic) {
    return ImScript();
  }
  // Copied first, because the entry may be erased next. With times at 2 the first use leaves 1 and
  // the second removes the script; a negative count does not go down, so that script stays until
  // it is replaced.
  ImScript script = it->second;
  if (it->second.times > 0 && --it->second.times == 0) scripts_.erase(it);
  return script;
}

// Queues an answer without writing it; Run moves it to the connection when it is due. The caller
// holds the mutex, and other threads must call Wake afterwards so that the poll timeout is worked
// out again.
void ImTestServer::Send(int connection, const ImScript& script, const std::string& bytes,
                        const std::string& garbage) {
  // Nothing is queued for these faults, so the connection stays open and the client waits in vain.
  if (script.fault == ImFault::kSilence || script.fault == ImFault::kDrop) return;
  Scheduled item;
  item.due = Clock::now() + std::chrono::milliseconds(script.delay_ms);
  // Keeps the index and not a pointer, since the connection may be gone by the time the item is
  // due.
  item.connection = connection;
  item.close = script.fault == ImFault::kClose;
  // A scripted close takes the place of the answer, so its item carries no bytes.
  if (!item.close) item.bytes = script.fault == ImFault::kGarbage ? garbage : bytes;
  // Due order; equal times keep the order they were queued in.
  auto it = std::find_if(scheduled_.begin(), scheduled_.end(),
                         [&](const Scheduled& s) { return s.due > item.due; });
  // With items due at 10 and 20 ms, a new one due at 10 goes between them.
  scheduled_.insert(it, item);
}

// Expects the lock held and returns with it held. In between, other threads may change the state,
// so callers must copy what they need from a user beforehand.
ImAnswer ImTestServer::Answer(const ImRequest& request, std::unique_lock<std::mutex>& lock) {
  auto it = handlers_.find(request.topic);
  if (it == handlers_.end()) {
    // An installed handler for this topic comes first; the built-in route is used when there is
    // none. Other topics without a handler get a default answer.
    if (request.topic == kRouteTopic) return RouteAnswer();
    return ImAnswer();
  }
  // Copied because the map entry may be replaced once the mutex is released.
  ImTopicHandler handler = it->second;
  // The handler takes the mutex itself when it calls Update or Push, so it must run unlocked.
  lock.unlock();
  ImAnswer answer = handler(request);
  lock.lock();
  return answer;
}

ImAnswer ImTestServer::RouteAnswer() {
  PbMessage route("RouteResponse");
  route.Set("server_host", route_host_)
      .Set("long_port", route_long_port_)
      .Set("short_port", route_short_port_);
  return ImAnswer{kStatusOk, route.Bytes()};
}

// Handles one whole packet and returns false when the connection is to be dropped.
bool ImTestServer::OnPacket(Connection& conn, uint8_t first_byte, const std::string& remaining) {
  uint8_t type = first_byte >> 4;
  switch (type) {
    case mqtt::kConnect:
      return OnConnect(conn, remaining);
    case mqtt::kPingReq: {
      ImRequest request;
      request.kind = ImRequest::kPing;
      request.connection = conn.index;
      request.user = conn.user;
      ImScript script = TakeScript(ImPoint::kPing);
      // The answer is noted only when no fault interferes, so a recorded answer means the real one
      // was queued.
      if (script.fault == ImFault::kNone) request.answer = 0;
      Record(request);
      Send(conn.index, script, mqtt::MakePingResp(), std::string("\xF0\x00", 2));
      return true;
    }
    case mqtt::kPublish:
      return OnPublish(conn, first_byte, remaining);
    case mqtt::kPubAck: {
      ImRequest request;
      request.kind = ImRequest::kPubAck;
      request.connection = conn.index;
      request.user = conn.user;
      if (remaining.size() >= 2) {
        // The id is sent high byte first: bytes 1 and 2 give 258. A shorter packet is still
        // recorded, with the id left at its default.
        request.packet_id = static_cast<uint16_t>((static_cast<uint8_t>(remaining[0]) << 8) |
                                                  static_cast<uint8_t>(remaining[1]));
      }
      Record(request);
      return true;
    }
    case mqtt::kDisconnect: {
      ImRequest request;
      request.kind = ImRequest::kDisconnect;
      request.connection = conn.index;
      request.user = conn.user;
      request.flags = first_byte & 0x0F;
      Record(request);
      return false;
    }
    default:
      // Nothing else is a client packet of this protocol.
      return false;
  }
}

bool ImTestServer::OnConnect(Connection& conn, const std::string& remaining) {
  ImRequest request;
  request.kind = ImRequest::kConnect;
  request.connection = conn.index;
  std::optional<ConnectPacket> packet = ReadConnectPacket(remaining);
  if (!packet) {
    request.readable = false;
    Record(request);
    return false;
  }
  request.client_id = packet->client_id;
  request.user = packet->user_name;
  request.flags = packet->flags;
  request.keep_alive = packet->keep_alive;
  request.level = packet->level;

  const ImUser* user = state_.FindUser(packet->user_name);
  bool good = false;
  if (user != nullptr && !packet->password.empty()) {
    // A password that does not decrypt marks the request unreadable; one that decrypts but differs
    // is kept in the payload for the test to read.
    std::optional<Decrypted> password = Decrypt(KeyOf(*user), packet->password);
    request.readable = password.has_value();
    if (password) {
      request.payload = password->data;
      good = password->data == user->password;
    }
  } else {
    request.readable = false;
  }
  // A code set by the test overrides the verdict on the password in what the client is told.
  uint8_t code = connack_code_.value_or(good ? kConnAckAccepted : kConnAckRejected);

  std::string payload;
  // A known user's heads are sent even when the password is wrong; an unknown user gets an empty
  // payload.
  if (user != nullptr) {
    const ImHeads& heads = state_.heads(user->id);
    PbMessage ack("ConnectAckPayload");
    ack.Set("message_head", heads.message)
        .Set("friend_head", heads.friends)
        .Set("friend_request_head", heads.friend_request)
        .Set("setting_head", heads.setting)
        .Set("delivery_head", heads.delivery)
        .Set("read_head", heads.read)
        .Set("server_time", now_ms_());
    payload = ack.Bytes();
  }
  ImScript script = TakeScript(ImPoint::kConnect);
  if (script.fault == ImFault::kNone) request.answer = code;
  // Login needs both an accepting code and the right password. If a test forces acceptance of a
  // wrong password, the client is told it is in, but its first publish ends the connection. A
  // refused CONNECT also clears an earlier login.
  conn.user = code == kConnAckAccepted && good ? packet->user_name : std::string();
  Record(request);
  Send(conn.index, script, mqtt::MakeConnAck(code, payload), std::string("\x20\x01\x00", 3));
  // A refused client is not cut off here, so it can still read the CONNACK.
  return true;
}

bool ImTestServer::OnPublish(Connection& conn, uint8_t first_byte, const std::string& remaining) {
  mqtt::Frame frame;
  frame.first_byte = first_byte;
  frame.remaining = remaining;
  ImRequest request;
  request.kind = ImRequest::kPublish;
  request.connection = conn.index;
  request.user = conn.user;
  std::string encrypted;
  if (!mqtt::ReadPublish(frame, request.topic, request.packet_id, encrypted)) {
    request.readable = false;
    Record(request);
    return false;
  }
  const ImUser* user = state_.FindUser(conn.user);
  if (user == nullptr) {
    // Requests before an accepted CONNECT end the connection.
    request.readable = false;
    Record(request);
    return false;
  }
  // Taken by value before the handler runs, because the user behind the pointer may change while
  // the mutex is released.
  std::string key = KeyOf(*user);
  ImAnswer answer;
  // An empty payload travels unencrypted, so there is nothing to decrypt and the request still
  // reaches its handler.
  if (!encrypted.empty()) {
    std::optional<Decrypted> plain = Decrypt(key, encrypted);
    request.readable = plain.has_value();
    if (plain) request.payload = plain->data;
  }
  // A hung server reads nothing: a drop is taken before any handler runs.
  // Other faults are taken after it, so a handler may script its own answer.
  if (PendingFault(ImPoint::kPublish, request.topic) == ImFault::kDrop) {
    TakeScript(ImPoint::kPublish, request.topic);
    // Recorded with no answer noted; the connection stays open.
    Record(request);
    return true;
  }
  // Run already holds the mutex. Adopting it gives Answer a lock object that it can release and
  // take again.
  std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
  if (request.readable) {
    answer = Answer(request, lock);
  } else {
    answer.status = kStatusKeyMismatch;
  }
  // Hands the mutex back to Run still locked; without this the lock object would unlock it on
  // leaving the function.
  lock.release();
  ImScript script = TakeScript(ImPoint::kPublish, request.topic);
  if (script.fault == ImFault::kNone) request.answer = answer.status;
  Record(request);
  Send(conn.index, script,
       mqtt::MakeServerPubAck(request.packet_id, answer.status, Encrypt(key, answer.body)),
       mqtt::MakeServerPubAck(request.packet_id, kStatusOk, kUnreadable));
  return true;
}

void ImTestServer::OnHttp(Connection& conn, const HttpRequest& http) {
  ImRequest request;
  request.kind = http.path == "/route" ? ImRequest::kRoute : ImRequest::kIm;
  request.headers = http.headers;
  // Anything but a POST to the two known paths gets a 404 and uses up no script.
  if (http.method != "POST" || (http.path != "/route" && http.path != "/im")) {
    request.readable = false;
    request.answer = 404;
    Record(request);
    Send(conn.index, ImScript(), HttpAnswer(404, std::string()), std::string());
    return;
  }
  // Identities travel under the built-in key.
  auto identity = [&](const char* name) -> std::optional<std::string> {
    // A missing header, bad Base64 and a failed decryption all give nothing, so the code below
    // need not tell them apart.
    auto it = http.headers.find(name);
    if (it == http.headers.end()) return std::nullopt;
    std::optional<std::string> bytes = Base64Decode(it->second);
    if (!bytes) return std::nullopt;
    std::optional<Decrypted> plain = Decrypt(builtin_key_, *bytes);
    if (!plain) return std::nullopt;
    return plain->data;
  };
  std::optional<std::string> cid = identity("cid");
  std::optional<std::string> user_id = identity("userid");
  request.client_id = cid.value_or(std::string());
  std::optional<std::string> body = Base64Decode(http.body);

  // The user whose session key opens the wrapper: the named one on "/route",
  // any known one on "/im".
  std::vector<ImUser> candidates;
  if (request.kind == ImRequest::kRoute) {
    if (user_id) {
      // A missing or unknown user id leaves no candidate, which ends in the key mismatch status.
      if (const ImUser* user = state_.FindUser(*user_id)) candidates.push_back(*user);
    }
  } else {
    candidates = state_.users();
  }
  // A wrapper that opens under a user's key but carries another token is
  // read all the same, so the answer can name the token as the fault.
  std::unique_ptr<PbMessage> wrapper;
  const ImUser* user = nullptr;
  for (const ImUser& candidate : candidates) {
    if (!body || !cid) break;
    // Decryption serves as the test: a key that does not fit, or a result that does not parse,
    // moves on to the next user.
    std::optional<Decrypted> plain = Decrypt(KeyOf(candidate), *body);
    if (!plain) continue;
    std::unique_ptr<PbMessage> opened = PbMessage::Parse("ImHttpRequest", plain->data);
    if (opened == nullptr) continue;
    wrapper = std::move(opened);
    // On a different token the search goes on, since two users may share a session key. The
    // wrapper that was opened is kept, so the answer can still tell a bad token from a bad key.
    if (wrapper->Str("token") == candidate.password) {
      user = state_.FindUser(candidate.id);
      break;
    }
  }

  ImAnswer answer;
  std::string key;
  if (wrapper == nullptr) {
    request.readable = false;
    answer.status = kStatusKeyMismatch;
  } else {
    request.token = wrapper->Str("token");
    request.topic = wrapper->Str("request_topic");
    request.payload = wrapper->Str("payload");
    // The client id inside the wrapper must equal the one in the header, even when the token is
    // right.
    if (user == nullptr || wrapper->Str("client_id") != request.client_id) {
      answer.status = kStatusTokenInvalid;
    } else {
      request.user = user->id;
      // Id and key are copied before Answer lets go of the mutex, for the same reason as in
      // OnPublish.
      key = KeyOf(*user);
      std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
      answer = Answer(request, lock);
      lock.release();
    }
  }
  ImScript script = TakeScript(request.kind == ImRequest::kRoute ? ImPoint::kRoute : ImPoint::kIm);
  if (script.fault == ImFault::kNone) request.answer = answer.status;
  Record(request);
  // The key stays empty for a refused request, so its answer is the status byte alone. The HTTP
  // code is 200 either way; the refusal shows in that byte.
  std::string encrypted = key.empty() ? std::string() : Encrypt(key, answer.body);
  Send(conn.index, script, HttpAnswer(200, StatusAnswer(answer.status, encrypted)),
       HttpAnswer(200, StatusAnswer(kStatusOk, kUnreadable)));
}

void ImTestServer::Wake() {
  uint64_t one = 1;
  // Adds to the eventfd counter, which ends the poll. Several wakes add up and are cleared by one
  // read, and a failed write can be ignored because a full counter wakes the loop as well.
  ssize_t ignored = write(wake_fd_, &one, sizeof(one));
  (void)ignored;
}

void ImTestServer::Close(int index) {
  auto it = open_.find(index);
  if (it == open_.end()) return;
  close(it->second.fd);
  open_.erase(it);
  changed_.notify_all();
}

void ImTestServer::Accept(int listen_fd, bool http) {
  for (;;) {
    int fd = accept(listen_fd, nullptr, nullptr);
    if (fd < 0) return;
    qtest::SetNonBlocking(fd);
    // Answers leave at once; a held-back small write would cost each
    // exchange a delayed-ACK round.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    Connection conn;
    conn.fd = fd;
    // Indices are not reused, while the system reuses descriptor numbers. A delayed answer for a
    // closed connection therefore cannot reach a newer one.
    conn.index = accepted_++;
    conn.http = http;
    if (!http) ++long_accepted_;
    open_.emplace(conn.index, conn);
    changed_.notify_all();
  }
}

// Returns false when the connection is to be closed. Connections are added and erased on this
// thread alone, so the reference stays valid even while a handler runs unlocked.
bool ImTestServer::Read(Connection& conn) {
  const bool peer_closed = qtest::ReadAvailable(conn.fd, conn.in);
  // A connection is served while its bytes make sense; what the peer sent
  // before closing is still handled.
  for (;;) {
    if (conn.http) {
      HttpRequest request;
      size_t consumed = 0;
      HttpParse parsed = ParseHttpRequest(conn.in, request, consumed);
      // A partial request stays in the buffer until more bytes arrive, and several requests that
      // came together are handled in turn.
      if (parsed == HttpParse::kIncomplete) break;
      if (parsed == HttpParse::kBad) return false;
      conn.in.erase(0, consumed);
      OnHttp(conn, request);
    } else {
      mqtt::Frame frame;
      int parsed = mqtt::ParseFrame(conn.in.data(), conn.in.size(), frame);
      if (parsed == mqtt::kFrameIncomplete) break;
      if (parsed != mqtt::kFrameOk) return false;
      conn.in.erase(0, frame.length);
      if (!OnPacket(conn, frame.first_byte, frame.remaining)) return false;
    }
  }
  return !peer_closed;
}

bool ImTestServer::Flush(Connection& conn) {
  while (!conn.out.empty()) {
    ssize_t n = send(conn.fd, conn.out.data(), conn.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // The socket is full: the rest stays in the buffer, and Run asks poll to report when it can
      // be written.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      return false;
    }
    conn.out.erase(0, static_cast<size_t>(n));
  }
  // A requested close takes effect once the buffer is empty, so the bytes before it still go out.
  return !conn.close_after_flush;
}

// Each pass moves due items to their connections, writes what it can, and works out how long to
// sleep. It then polls without the mutex, accepts new connections and reads from the ready ones.
void ImTestServer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    Clock::time_point now = Clock::now();
    while (!scheduled_.empty() && scheduled_.front().due <= now) {
      Scheduled item = scheduled_.front();
      scheduled_.pop_front();
      auto it = open_.find(item.connection);
      // An answer whose connection closed before it was due is discarded.
      if (it == open_.end()) continue;
      it->second.out += item.bytes;
      if (item.close) it->second.close_after_flush = true;
    }
    std::vector<int> drop;
    for (auto& [index, conn] : open_) {
      // Collected first and closed after the loop, because Close erases from the map being walked.
      if (!Flush(conn)) drop.push_back(index);
    }
    for (int index : drop) Close(index);

    // With nothing scheduled, poll sleeps until a socket is ready or Wake is called.
    int timeout = -1;
    if (!scheduled_.empty()) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(scheduled_.front().due -
                                                                        Clock::now());
      // The conversion cuts fractions: 2.7 ms left becomes 2, and the added one makes 3. Without
      // it poll would return early and the loop would spin until the item is due.
      timeout = static_cast<int>(std::max<int64_t>(0, wait.count() + 1));
    }
    std::vector<pollfd> fds = {
        {wake_fd_, POLLIN, 0}, {long_fd_, POLLIN, 0}, {short_fd_, POLLIN, 0}};
    // Position i here belongs to fds[i + 3], as the first three entries are the eventfd and the
    // two listeners.
    std::vector<int> order;
    for (auto& [index, conn] : open_) {
      short events = POLLIN;
      // Asked for only while output waits; an idle socket can nearly always be written, so poll
      // would otherwise return at once.
      if (!conn.out.empty()) events |= POLLOUT;
      fds.push_back({conn.fd, events, 0});
      order.push_back(index);
    }

    // Test threads can queue items and change the state while the loop sleeps. The poll list is a
    // local copy, so they do not disturb it.
    lock.unlock();
    int ret = poll(fds.data(), fds.size(), timeout);
    lock.lock();
    // An interrupted poll leaves no results to read, so the pass starts over.
    if (ret < 0) continue;

    if (fds[0].revents & POLLIN) {
      uint64_t value = 0;
      ssize_t ignored = read(wake_fd_, &value, sizeof(value));
      (void)ignored;
    }
    // Connections accepted here are not in the order list, so they are first read on the next
    // pass.
    if (fds[1].revents & POLLIN) Accept(long_fd_, false);
    if (fds[2].revents & POLLIN) Accept(short_fd_, true);

    drop.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      auto it = open_.find(order[i]);
      if (it == open_.end()) continue;
      // Hang-ups and errors go through Read as well, so that bytes sent before the end are handled
      // and the closing is noticed.
      if (fds[i + 3].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!Read(it->second)) drop.push_back(order[i]);
      }
    }
    // Answers queued while reading go out before a dropped connection closes.
    for (int index : drop) {
      auto it = open_.find(index);
      if (it != open_.end()) Flush(it->second);
      Close(index);
    }
  }
}

}  // namespace qtest::im
