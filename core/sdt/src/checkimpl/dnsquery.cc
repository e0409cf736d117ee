/*
 * Resolves a host name by sending one UDP query to one DNS server and reading the IPv4 addresses
 * out of the reply. socket_gethostbyname is the way in: it calls an installed resolve function if
 * there is one and otherwise goes through Lookup, which picks the server, builds the query, waits
 * for the matching datagram and has ReadRecvAnswer parse it. There is no second attempt and no
 * second server. The configuration path, the id source and the resolve function are process-wide
 * settings behind one mutex.
 */
#include "core/sdt/src/checkimpl/dnsquery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <resolv.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "core/comm/socket/socket_address.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/tools/netchecker_trafficmonitor.h"

namespace {

constexpr char kTag[] = "core::sdt";
constexpr int kDefaultTimeoutMs = 3000;
// Larger than any UDP payload over IPv4, so a datagram is not cut off on receipt.
constexpr size_t kBufferSize = 65536;
constexpr size_t kHeaderSize = 12;
// What follows the name in a record: type (2 bytes), class (2), time to live (4) and data length
// (2).
constexpr size_t kFixedPartSize = 10;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kDnsPort = 53;
// More hops than any sound answer needs; each must also lead further back.
constexpr int kMaxPointerHops = 8;
// Limits the encoded bytes in EncodeDnsName, length bytes and closing zero included, but the
// dotted text in ReadName.
constexpr size_t kMaxNameText = 255;

// The mutex guards the three other fields. The path and the resolve function are copied out and
// used unlocked; the id source is called with the lock held, so it must not call any of the
// setters here, which would deadlock.
struct Settings {
  std::mutex mutex;
  std::string resolv_conf = "/etc/resolv.conf";
  std::function<uint16_t()> id_source;
  DnsQueryResolveFunction resolve;
};

Settings& GetSettings() {
  // Allocated once and not deleted, so lookups made while static objects are being destroyed still
  // find it.
  static auto* settings = new Settings;
  return *settings;
}

uint16_t RandomId() {
  uint16_t id = 0;
  if (getrandom(&id, sizeof(id), 0) != static_cast<ssize_t>(sizeof(id))) {
    // Fallback for when the system gives no random bytes: the low 16 bits of the tick count mixed
    // with the process id.
    id = static_cast<uint16_t>(GetTickCountMs() ^ static_cast<uint64_t>(getpid()));
  }
  return id;
}

// Network byte order: the bytes 01 2C give 300. The caller makes sure that two bytes are there.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The servers of the system resolver library, for when no file can be read.
std::vector<std::string> ResolverLibraryServers() {
  std::vector<std::string> servers;
  std::unique_ptr<struct __res_state> state(new struct __res_state);
  // res_ninit expects a cleared state, as it looks at fields of it before filling them.
  memset(state.get(), 0, sizeof(*state));
  if (res_ninit(state.get()) == 0) {
    for (int i = 0; i < state->nscount && i < MAXNS; ++i) {
      const sockaddr_in& addr = state->nsaddr_list[i];
      if (addr.sin_family != AF_INET) continue;
      socket_address server(addr);
      if (server.ip()[0] != '\0') servers.emplace_back(server.ip());
    }
  }
  res_nclose(state.get());
  return servers;
}

// Accepts the full dotted form with four numbers; short forms such as "127.1" are refused by
// inet_pton.
bool IsIpv4(const std::string& text) {
  in_addr addr{};
  return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

enum class WaitOutcome { kAnswer, kFailed };

// Waits for a datagram from |server| carrying |id| until |deadline|.
WaitOutcome RecvWithinTime(int sock, const sockaddr_in& server, uint16_t id, uint64_t deadline,
                           std::string* answer) {
  for (;;) {
    // The wait is worked out anew each round, so interrupted polls and stray datagrams do not push
    // the deadline back: if one arrives after 100 of 400 ms, the next poll waits at most 300.
    uint64_t now = GetTickCountMs();
    if (now >= deadline) return WaitOutcome::kFailed;
    pollfd fd{sock, POLLIN, 0};
    int ready = poll(&fd, 1, static_cast<int>(deadline - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (fd.revents & (POLLERR | POLLNVAL))) {
      qerror(kTag) << "socket exception.";
      return WaitOutcome::kFailed;
    }
    if (ready <= 0 || !(fd.revents & POLLIN)) return WaitOutcome::kFailed;
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    // Back to full size each round, because the resize after a receive shrinks the buffer to the
    // datagram just read.
    answer->resize(kBufferSize);
    ssize_t n = recvfrom(sock, answer->data(), answer->size(), 0,
                         reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return WaitOutcome::kFailed;
    }
    answer->resize(static_cast<size_t>(n));
    const auto* bytes = reinterpret_cast<const uint8_t*>(answer->data());
    bool from_server = from.sin_family == AF_INET &&
                       from.sin_addr.s_addr == server.sin_addr.s_addr &&
                       from.sin_port == server.sin_port;
    // Address, port and id must all match; anything else is dropped and the wait goes on. The
    // length is tested first because Read16 needs two bytes.
    if (from_server && n >= 2 && Read16(bytes) == id) return WaitOutcome::kAnswer;
  }
}

int Lookup(const char* host, socket_ip_list* result, int timeout, const char* dnsserver,
           NetCheckerTrafficMonitor* monitor) {
  // An address needs no lookup: it is its own answer, and asking a server about it would only
  // send traffic to a resolver for nothing.
  in_addr literal{};
  if (host != nullptr && inet_pton(AF_INET, host, &literal) == 1) {
    result->size = 1;
    result->addresses[0] = literal;
    return 0;
  }
  std::vector<std::string> servers;
  // A server that is not IPv4 text is treated like none at all, and the configured one is asked.
  if (dnsserver != nullptr && IsIpv4(dnsserver)) {
    qinfo(kTag).TSF("DNS server: %0", dnsserver);
    servers.emplace_back(dnsserver);
  } else {
    qinfo(kTag) << "use default DNS server.";
    std::string path;
    {
      // The path is copied so that the file is read without holding the lock.
      std::lock_guard<std::mutex> lock(GetSettings().mutex);
      path = GetSettings().resolv_conf;
    }
    // The library is consulted if the file cannot be opened. A file that opens but lists no IPv4
    // server leaves the list empty, and the lookup fails below.
    if (!ReadResolvConfServers(path, &servers)) servers = ResolverLibraryServers();
  }

  int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    qerror(kTag) << "in socket_gethostbyname get socket error";
    return -1;
  }
  if (servers.empty()) {
    qerror(kTag) << "No dns servers error.";
    close(sock);
    return -1;
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(kDnsPort);
  // The first server is the one asked; the others in the list are not tried. Its text has been
  // through an IPv4 check or comes from a socket address, so it parses.
  inet_pton(AF_INET, servers.front().c_str(), &server.sin_addr);

  uint16_t id = 0;
  {
    std::lock_guard<std::mutex> lock(GetSettings().mutex);
    // The id is what ties the reply to this query in RecvWithinTime.
    id = GetSettings().id_source ? GetSettings().id_source() : RandomId();
  }
  std::string query;
  int ret = -1;
  if (!BuildDnsQuery(host, id, &query)) {
    qerror(kTag).TSF("invalid host name: %0", host);
  } else if (monitor != nullptr && monitor->sendLimitCheck(query.size())) {
    ret = kTrafficLimitResult;
  } else if (sendto(sock, query.data(), query.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&server), sizeof(server)) < 0) {
    qerror(kTag) << "send dns query error.";
  } else {
    std::string answer;
    // Counted from after the send. The caller has already replaced time-outs below 1, so the
    // conversion to unsigned keeps the value.
    uint64_t deadline = GetTickCountMs() + static_cast<uint64_t>(timeout);
    if (RecvWithinTime(sock, server, id, deadline, &answer) != WaitOutcome::kAnswer) {
      qerror(kTag) << "receive dns query error.";
    } else if (monitor != nullptr && monitor->recvLimitCheck(answer.size())) {
      ret = kTrafficLimitResult;
    } else {
      // The encoded name's length, found by taking the header and the four bytes of type and class
      // off the query. For "a.bc" the query has 22 bytes, so the name has 22 - 12 - 4 = 6. The
      // parser relies on the reply repeating the question at that same length.
      size_t question_len = query.size() - kHeaderSize - 4;
      // The reply's response code is not looked at: whatever yields no address, an error reply
      // included, ends as "unknown host".
      if (ReadRecvAnswer(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(),
                         question_len, result) > 0) {
        ret = 0;
      } else {
        qerror(kTag) << "unknown host.";
      }
    }
  }
  qinfo(kTag).TSF("close fd in dnsquery,sock=%0", sock);
  close(sock);
  return ret;
}

}  // namespace

bool EncodeDnsName(const std::string& host, std::string* out) {
  out->clear();
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    size_t end = dot == std::string::npos ? host.size() : dot;
    size_t label = end - start;
    // Covers the end of a name with a trailing dot, and also cuts at a gap: "a..b" is encoded as
    // "a".
    if (label == 0) break;
    // A length byte has six usable bits; its two top bits mark a compression pointer.
    if (label > 63) return false;
    out->push_back(static_cast<char>(label));
    out->append(host, start, label);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  out->push_back('\0');
  // A host of 253 characters is the longest that fits, as the first length byte and the closing
  // zero add two. When this is false, the output still holds the encoded bytes.
  return out->size() <= kMaxNameText;
}

bool BuildDnsQuery(const std::string& host, uint16_t id, std::string* out) {
  std::string name;
  // A single byte is just the closing zero, which is what "" and "." encode to; there is no host
  // to ask about then.
  if (!EncodeDnsName(host, &name) || name.size() < 2) return false;
  // The id with its high byte first, flags 0x0100 (recursion desired), a count of one question,
  // and zero for the three record counts.
  const char header[kHeaderSize] = {static_cast<char>(id >> 8),
                                    static_cast<char>(id & 0xff),
                                    0x01,
                                    0x00,
                                    0x00,
                                    0x01,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0};
  out->assign(header, kHeaderSize);
  *out += name;
  // Type 1 (A) and class 1 (Internet).
  const char question[4] = {0x00, 0x01, 0x00, 0x01};
  out->append(question, 4);
  return true;
}

bool ReadName(const uint8_t* answer, size_t len, size_t pos, std::string* name,
              size_t* in_place_len) {
  std::string text;
  size_t here = pos;
  size_t segment_start = pos;  // a pointer must lead before this
  size_t in_place = 0;
  bool jumped = false;
  int hops = 0;
  for (;;) {
    if (here >= len) return false;
    uint8_t byte = answer[here];
    if (byte == 0) {
      // The space taken at the starting position is fixed by the first pointer; a zero byte
      // reached after a jump lies elsewhere and must not change it.
      if (!jumped) in_place = here + 1 - pos;
      break;
    }
    if (byte >= 0xC0) {
      if (here + 1 >= len) return false;
      // The low 14 bits are an offset from the start of the datagram: C0 0C leads to byte 12, the
      // first after the header. The pointer takes two bytes and ends the name in place.
      size_t target = static_cast<size_t>(((byte & 0x3F) << 8) | answer[here + 1]);
      if (!jumped) in_place = here + 2 - pos;
      // Each jump must land before the start of the segment being read, so the targets keep
      // falling and a loop cannot form. A name read from 40 may point to 12, but what is read from
      // 12 must then point below 12. Eight jumps are accepted, the ninth fails.
      if (++hops > kMaxPointerHops || target >= segment_start) return false;
      jumped = true;
      here = segment_start = target;
      continue;
    }
    // Rejects lengths of 64 to 191, which are neither labels nor pointers, and labels reaching
    // past the received bytes.
    if (byte > 63 || here + 1 + byte > len) return false;
    if (!text.empty()) text.push_back('.');
    text.append(reinterpret_cast<const char*>(answer + here + 1), byte);
    if (text.size() > kMaxNameText) return false;
    here += 1 + byte;
  }
  // Filled in on success alone; callers that just need to step over the name pass null.
  if (name != nullptr) *name = std::move(text);
  *in_place_len = in_place;
  return true;
}

int ReadRecvAnswer(const uint8_t* answer, size_t len, size_t question_len, socket_ip_list* result) {
  result->size = 0;
  if (len < kHeaderSize) return 0;
  size_t count = Read16(answer + 6);
  // The cap counts records, not addresses, and keeps writes within the array. Records of other
  // types use up places too: with 3 aliases ahead, at most 17 addresses can follow.
  if (count > kMaxIpListSize) count = kMaxIpListSize;
  // May lie beyond the end of a short reply; ReadName then fails on its first bounds check and the
  // result stays empty.
  size_t pos = kHeaderSize + question_len + 4;
  for (size_t i = 0; i < count; ++i) {
    size_t name_len = 0;
    if (!ReadName(answer, len, pos, nullptr, &name_len)) break;
    pos += name_len;
    if (pos + kFixedPartSize > len) break;
    uint16_t type = Read16(answer + pos);
    size_t data_len = Read16(answer + pos + 8);
    pos += kFixedPartSize;
    // A record that is cut off ends the reading, but the addresses found before it are kept.
    if (pos + data_len > len) break;
    if (type == kTypeA && data_len == sizeof(in_addr)) {
      memcpy(&result->addresses[result->size], answer + pos, sizeof(in_addr));
      ++result->size;
    }
    // Records of other types, such as the alias records that may precede the addresses, are
    // stepped over by their data length.
    pos += data_len;
  }
  return result->size;
}

bool ReadResolvConfServers(const std::string& path, std::vector<std::string>* servers) {
  std::ifstream in(path);
  if (!in.is_open()) return false;
  for (std::string line; std::getline(in, line);) {
    // Everything from the first # or ; is dropped, also behind an address on the same line.
    size_t comment = line.find_first_of("#;");
    if (comment != std::string::npos) line.erase(comment);
    std::istringstream words(line);
    std::string keyword;
    std::string address;
    if (!(words >> keyword >> address) || keyword != "nameserver") continue;
    // Addresses are appended; the list is not cleared first.
    if (IsIpv4(address)) servers->push_back(address);
  }
  return true;
}

void SetDnsResolvConfPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(GetSettings().mutex);
  GetSettings().resolv_conf = path;
}

void SetDnsQueryIdSource(std::function<uint16_t()> source) {
  std::lock_guard<std::mutex> lock(GetSettings().mutex);
  GetSettings().id_source = std::move(source);
}

DnsQueryResolveFunction SetDnsQueryResolveFunction(DnsQueryResolveFunction resolve) {
  std::lock_guard<std::mutex> lock(GetSettings().mutex);
  // The swap leaves the former function in the by-value parameter, which is then returned so that
  // the caller can put it back later.
  std::swap(GetSettings().resolve, resolve);
  return resolve;
}

int socket_gethostbyname(const char* host, socket_ip_list* result, int timeout,
                         const char* dnsserver, NetCheckerTrafficMonitor* monitor) {
  qinfo(kTag).TSF("in socket_gethostbyname,_host=%0", host ? host : "");
  if (host == nullptr || result == nullptr) return -1;
  if (timeout < 1) timeout = kDefaultTimeoutMs;

  DnsQueryResolveFunction resolve;
  {
    std::lock_guard<std::mutex> lock(GetSettings().mutex);
    // Copied under the lock and called after it is released, so a slow function does not block
    // other lookups and may itself use the setters.
    resolve = GetSettings().resolve;
  }
  if (!resolve) return Lookup(host, result, timeout, dnsserver, monitor);

  *result = socket_ip_list();
  std::string name(host);
  // One trailing dot is removed, so "a.b." reaches the function as "a.b"; "." becomes empty and
  // fails without a call. The traffic monitor has no part in this path.
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return -1;
  for (const in_addr& address : resolve(name, timeout, dnsserver ? dnsserver : "")) {
    // Addresses beyond the twentieth are dropped, as the array is full.
    if (result->size == kMaxIpListSize) break;
    result->addresses[result->size++] = address;
  }
  return result->size > 0 ? 0 : -1;
}

int socket_gethostbyname(const char* host, socket_ip_list* result, int timeout,
                         const char* dnsserver) {
  return socket_gethostbyname(host, result, timeout, dnsserver, nullptr);
}
