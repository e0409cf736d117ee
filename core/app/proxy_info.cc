// The application's proxy, asked on a worker thread of its own so a slow
// application or resolver never holds a link: callers get the cached answer
// or no proxy while the query runs. A network change starts a new generation;
// a query of an older generation changes nothing.
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/app_internal.h"
#include "core/baseevent/baseevent.h"
#include "core/comm/dns/dns.h"
#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace core::app {
namespace {

constexpr const char* kProxyTag = "core::app";
constexpr int64_t kLockWaitMs = 500;
constexpr int kQueriesPerGeneration = 3;
constexpr uint64_t kYoungGenerationMs = 4999;
constexpr int64_t kResolveTimeoutMs = 2000;

std::atomic<uint64_t (*)()> g_clock{nullptr};

uint64_t Now() {
  uint64_t (*clock)() = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : GetTickCountMs();
}

void RunProxyQuery();

struct ProxyCache {
  Mutex mutex;
  ProxyInfo info;
  bool got = false;
  int completed = 0;
  // Tick count of the last network change; its age decides whether to ask again.
  uint64_t generation = 0;
  // Counts network changes: two changes within one tick are still two generations.
  uint64_t generation_seq = 0;
  // One query at a time, on a detached thread (nothing waits to join it).
  bool query_running = false;
  std::string query_host;
  uint64_t query_generation_seq = 0;
};

ProxyCache& Cache() {
  static auto* cache = new ProxyCache();
  return *cache;
}

DNS& ProxyResolver() {
  static auto* resolver = new DNS();
  return *resolver;
}

void __GetProxyInfo(const std::string& host, uint64_t generation, uint64_t generation_seq) {
  char extra[256];
  snprintf(extra, sizeof(extra), "timetick:%llu, host:%s",
           static_cast<unsigned long long>(generation), host.c_str());
  ::ScopeTracer tracer(kLevelInfo, kProxyTag, "__GetProxyInfo", __FILE__, __PRETTY_FUNCTION__,
                       __LINE__, extra);

  Callback* callback = internal::RegisteredCallback();
  if (callback == nullptr) return;
  ProxyInfo answer;
  bool has_proxy = callback->GetProxyInfo(host, answer);

  ProxyCache& cache = Cache();
  ScopedLock lock(cache.mutex);
  if (generation_seq != cache.generation_seq) return;
  ++cache.completed;
  if (!has_proxy) return;

  cache.info = answer;
  if (answer.type == kProxyNone || !answer.ip.empty() || answer.host.empty()) {
    cache.got = true;
    return;
  }

  std::string proxy_host = answer.host;
  lock.unlock();
  std::vector<std::string> ips;
  bool resolved = ProxyResolver().GetHostByName(proxy_host, ips, kResolveTimeoutMs);
  if (!resolved || ips.empty()) return;  // a later call may ask again
  lock.lock();
  if (generation_seq != cache.generation_seq) return;
  cache.info.ip = ips.front();
  cache.got = true;
}

void RunProxyQuery() {
  ProxyCache& cache = Cache();
  std::string host;
  uint64_t generation = 0;
  uint64_t generation_seq = 0;
  {
    ScopedLock lock(cache.mutex);
    host = cache.query_host;
    generation = cache.generation;
    generation_seq = cache.query_generation_seq;
  }
  __GetProxyInfo(host, generation, generation_seq);
  ScopedLock lock(cache.mutex);
  cache.query_running = false;
}

// Starts the query thread and lets it go; the thread keeps what it needs.
bool StartProxyQuery() {
  Thread thread(&RunProxyQuery);
  return thread.start() == 0;
}

void OnNetworkChange() {
  ProxyCache& cache = Cache();
  ScopedLock lock(cache.mutex);
  cache.generation = Now();
  ++cache.generation_seq;
  cache.completed = 0;
  cache.got = false;
  cache.info.type = kProxyNone;
}

// Connected when the program is loaded, before any network change is fired.
const bool g_connected = [] {
  core::baseevent::GetSignalOnNetworkChange().connect(&OnNetworkChange);
  return true;
}();

}  // namespace

namespace internal {
void SetProxyClockForTesting(uint64_t (*now_ms)()) {
  g_clock.store(now_ms, std::memory_order_release);
}

void JoinProxyQueryForTesting() {
  for (;;) {
    {
      ScopedLock lock(Cache().mutex);
      if (!Cache().query_running) return;
    }
    usleep(1000);
  }
}
}  // namespace internal

ProxyInfo GetProxyInfo(const std::string& host) {
  (void)g_connected;
  ProxyCache& cache = Cache();
  ScopedLock lock(cache.mutex, kLockWaitMs);
  if (!lock.islocked()) return ProxyInfo();
  if (cache.got) return cache.info;

  bool young = Now() - cache.generation <= kYoungGenerationMs;
  if ((cache.completed < kQueriesPerGeneration || young) && !cache.query_running) {
    cache.query_host = host;
    cache.query_generation_seq = cache.generation_seq;
    cache.query_running = StartProxyQuery();
  }
  return cache.got ? cache.info : ProxyInfo();
}

}  // namespace core::app
