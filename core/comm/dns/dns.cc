/*
 * Resolves host names on worker threads while the caller waits with a time limit. Caller and
 * worker meet in one process-wide table guarded by sg_mutex: the caller adds an entry under the
 * worker's thread id and sleeps on sg_condition, and the worker stores its answer and status there
 * and wakes the waiters. A time-out or cancel only changes the status; the waiting caller then
 * removes the entry, and a worker that finishes later finds nothing to fill in. Resolving itself
 * runs without the lock, so lookups do not hold each other up.
 */
#include "core/comm/dns/dns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>

#include "core/comm/socket/getdnssvraddrs.h"
#include "core/comm/socket/local_ipstack.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/thread/condition.h"
#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace {

constexpr const char* kDnsTag = "core::comm";

// An entry starts as kGetIPDoing; the other values end the caller's wait, and of these kGetIPSuc
// alone can lead to a true result.
enum DnsStatus {
  kGetIPDoing = 0,
  kGetIPTimeout = 1,
  kGetIPCancel = 2,
  kGetIPSuc = 3,
  kGetIPFail = 4,
};

// One running lookup. The waiting caller adds and erases it, while the worker finds it by thread
// id and fills in |result| and |status|.
struct dnsinfo {
  thread_tid threadid = 0;
  DNS* dns = nullptr;
  DNS::ResolveFunction dns_func;
  std::string host_name;
  std::vector<std::string> result;
  int status = kGetIPDoing;
};

// Process-wide and never destroyed: detached workers may still use them while
// the process exits.
Mutex& sg_mutex = *new Mutex;
Condition& sg_condition = *new Condition;
std::vector<dnsinfo>& sg_dnsinfo_vec = *new std::vector<dnsinfo>;

// Call with sg_mutex held. The iterator is good only until the lock is released, since other
// lookups add and erase entries and so move the elements.
std::vector<dnsinfo>::iterator FindByThread(thread_tid tid) {
  return std::find_if(sg_dnsinfo_vec.begin(), sg_dnsinfo_vec.end(),
                      [tid](const dnsinfo& info) { return pthread_equal(info.threadid, tid); });
}

void LogDnsServers() {
  std::vector<socket_address> servers;
  GetDnsServerAddresses(servers);
  std::string text = "dns server:";
  for (const socket_address& server : servers) {
    text += server.ip();
    text += ":";
    text += std::to_string(server.port());
    text += " ";
  }
  qinfo(kDnsTag) << text;
}

void __GetIP() {
  // The caller starts this thread while holding sg_mutex and lets go only when it waits, so the
  // entry is already in the table when this lock is obtained.
  ScopedLock lock(sg_mutex);
  auto it = FindByThread(Thread::self());
  // The caller already gave up: nothing is waiting for an answer.
  if (it == sg_dnsinfo_vec.end()) return;
  std::string host_name = it->host_name;

  if (it->dns_func) {
    // Copied, like the host name, because the caller may time out and erase the entry while the
    // lock is released.
    DNS::ResolveFunction resolve = it->dns_func;
    lock.unlock();
    std::vector<std::string> ips = resolve(host_name);
    lock.lock();
    // Searched again instead of reusing |it|: the table may have changed during the call, and the
    // entry may be gone.
    it = FindByThread(Thread::self());
    if (it != sg_dnsinfo_vec.end()) {
      it->result = ips;
      it->status = ips.empty() ? kGetIPFail : kGetIPSuc;
    }
    // All callers share one condition, so every one is woken and checks its own entry.
    sg_condition.notifyAll(lock);
    return;
  }

  lock.unlock();
  int ipstack = static_cast<int>(local_ipstack_detect());
  struct addrinfo* answer = nullptr;
  int error = getaddrinfo(host_name.c_str(), nullptr, dns_detail::ResolveHints(ipstack), &answer);
  lock.lock();
  it = FindByThread(Thread::self());

  if (error != 0) {
    qwarn(kDnsTag).TSF("error, error:%_, hostname:%_, ipstack:%_", error, host_name, ipstack);
    if (it != sg_dnsinfo_vec.end()) it->status = kGetIPFail;
    sg_condition.notifyAll(lock);
    return;
  }
  if (it == sg_dnsinfo_vec.end()) {
    freeaddrinfo(answer);
    return;
  }
  it->result = dns_detail::UsableAddresses(answer);
  if (it->result.empty()) LogDnsServers();
  freeaddrinfo(answer);
  it->status = kGetIPSuc;
  sg_condition.notifyAll(lock);
}

}  // namespace

namespace dns_detail {

const struct addrinfo* ResolveHints(int ipstack) {
  // Built once and kept for the life of the process, so the returned pointer stays valid and must
  // not be freed.
  static const struct addrinfo kIPv4Stream = [] {
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    return hints;
  }();
  return ipstack == ELocalIPStack_IPv4 ? &kIPv4Stream : nullptr;
}

std::vector<std::string> UsableAddresses(const struct addrinfo* answer) {
  std::vector<std::string> ips;
  for (const struct addrinfo* p = answer; p != nullptr; p = p->ai_next) {
    if (p->ai_addr == nullptr) continue;
    socket_address address(p->ai_addr);
    if (p->ai_family == AF_INET) {
      const auto* addr_in = reinterpret_cast<const struct sockaddr_in*>(p->ai_addr);
      // Both constants read the same in either byte order, all bits clear or all bits set, so the
      // network-order value needs no conversion.
      if (addr_in->sin_addr.s_addr == INADDR_ANY || addr_in->sin_addr.s_addr == INADDR_NONE) {
        qwarn(kDnsTag).TSF("hehe, addr_in->sin_addr.s_addr:%0", addr_in->sin_addr.s_addr);
        continue;
      }
    }
    if (!address.is_server_address(false, true)) {
      qerror(kDnsTag).TSF("ip is invalid, ip:%0", address.ip());
      continue;
    }
    ips.push_back(address.ip());
  }
  return ips;
}

}  // namespace dns_detail

DNS::~DNS() {
  // Wakes callers still waiting on this object, so that they return false instead of sitting out
  // their time limit.
  Cancel();
  monitor_ = nullptr;
}

bool DNS::GetHostByName(const std::string& host_name, std::vector<std::string>& ips,
                        int64_t timeout_ms) {
  if (host_name.empty()) {
    QASSERT_TEXT("!_host_name.empty()");
    return false;
  }
  socket_address numeric(host_name.c_str(), 0);
  if (numeric.valid() && numeric.is_server_address(true, true)) {
    ips.push_back(numeric.ip());
    qinfo(kDnsTag).TSF("dns bypass for numeric host:%_", host_name);
    return true;
  }

  // Held from before the thread starts until the first wait; otherwise a quick worker could look
  // for its entry before it is added, and exit without an answer.
  ScopedLock lock(sg_mutex);
  Thread thread(&__GetIP, host_name.c_str());
  if (thread.start() != 0) {
    qerror(kDnsTag) << "start the thread fail";
    return false;
  }
  thread_tid tid = thread.tid();
  dnsinfo info;
  info.threadid = tid;
  info.dns = this;
  info.dns_func = resolve_;
  info.host_name = host_name;
  sg_dnsinfo_vec.push_back(info);

  uint64_t start = GetTickCountMs();
  for (;;) {
    int64_t elapsed = static_cast<int64_t>(GetTickCountMs() - start);
    // Recomputed on each round because other lookups also wake this one: with a limit of 2000 and
    // a wake-up after 500 ms, 1500 ms remain. The lower bound of 0 covers a limit that has already
    // passed.
    int64_t left = std::max<int64_t>(timeout_ms - elapsed, 0);
    int wait_result = sg_condition.wait(lock, left);

    auto it = FindByThread(tid);
    if (it == sg_dnsinfo_vec.end()) {
      QASSERT_TEXT("it != sg_dnsinfo_vec.end()");
      return false;
    }
    // An answer that came with the time-out still counts.
    if (wait_result == ETIMEDOUT && it->status == kGetIPDoing) it->status = kGetIPTimeout;
    // Woken for some other lookup, or for no reason: wait again.
    if (it->status == kGetIPDoing) continue;

    if (it->status != kGetIPSuc) {
      qinfo(kDnsTag).TSF("dns get ip status:%_ host:%_, func:%_", it->status, it->host_name,
                         it->dns_func ? "true" : "false");
      sg_dnsinfo_vec.erase(it);
      return false;
    }
    if (it->host_name == host_name) {
      ips = it->result;
      sg_dnsinfo_vec.erase(it);
      return true;
    }

    for (size_t i = 0; i < sg_dnsinfo_vec.size(); ++i) {
      const dnsinfo& other = sg_dnsinfo_vec[i];
      char text[512];
      snprintf(text, sizeof(text), "info:%p, threadid:%p, dns:%p, host_name:%s, status:%d",
               static_cast<const void*>(&other), reinterpret_cast<const void*>(other.threadid),
               static_cast<const void*>(other.dns), other.host_name.c_str(), other.status);
      qerror(kDnsTag).TSF("sg_info_vec[%_]:%_", i, text);
    }
    if (monitor_) monitor_(0);
    QASSERT_TEXT2("_host_name == it->host_name", "_host_name:%s, it->host_name:%s",
                  host_name.c_str(), it->host_name.c_str());
    return false;
  }
}

void DNS::Cancel(const std::string& host_name) {
  ScopedLock lock(sg_mutex);
  for (dnsinfo& info : sg_dnsinfo_vec) {
    // The entry is only marked here. GetHostByName erases it after waking, and a running resolver
    // call is not interrupted.
    if (info.dns == this && (host_name.empty() || info.host_name == host_name)) {
      info.status = kGetIPCancel;
    }
  }
  sg_condition.notifyAll(lock);
}
