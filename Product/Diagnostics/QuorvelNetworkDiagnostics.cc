/*
 * Gathers evidence on a failed connection: a captured failure starts one run of the core's network
 * checks against its target, and the outcome becomes a JSON report on disk and a notification on
 * the main queue. Captures, path updates, results and the timeout run as tasks on stateQueue_,
 * which guards the active request fields and the capture dates without a lock. One request is
 * active at a time; results are matched to it by run id and the timeout by request id. Whichever
 * comes first clears it, and only then can another target start.
 */
#include "Product/Diagnostics/QuorvelNetworkDiagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>
#include <utility>
#include <vector>

#include "core/log/qlogger.h"
#include "core/proto/src/mqtt/mqtt_longlink_packer.h"
#include "core/sdt/sdt_logic.h"
#include "core/sdt/src/checkimpl/longlink_keepalive.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/uuid.h"
#include "platform/foundation/whitespace.h"

namespace {

using core::sdt::CheckResult;
using core::sdt::CheckResultList;
using core::sdt::CheckTarget;
using core::sdt::CheckTargetList;
using nlohmann::json;
using platform::dispatch::Clock;
using platform::dispatch::Duration;
namespace foundation = platform::foundation;

// The platform log of this service; the core log's three lines have no tag.
constexpr char kLogTag[] = "NetworkDiagnostics";
constexpr char kQueueLabel[] = "velmora.network-diagnostics";
constexpr size_t kMaxReasonUnits = 64;
constexpr size_t kMaxErrorUnits = 512;
// The least time between two captures of the same host and port: 59 seconds after the last one is
// refused, 60 is accepted.
constexpr auto kCaptureSpacing = std::chrono::seconds(60);
// Seven days: 7 * 86400 = 604800 seconds.
constexpr auto kMaxReportAge = std::chrono::seconds(604800);

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first |units| UTF-16 units of |text|, never half a character.
std::string CutUtf16(const std::string& text, size_t units) {
  // used counts UTF-16 units and i counts bytes. With a limit of 2, an "a" followed by a four-byte
  // character stops after the "a", since 1 unit used plus 2 needed makes 3.
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes the character has. A byte that can't lead counts as one,
    // so the loop moves on even in broken text.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 1;
    // Four-byte characters lie beyond the Basic Multilingual Plane and take a surrogate pair.
    size_t need = len == 4 ? 2 : 1;
    if (used + need > units) break;
    used += need;
    i = std::min(text.size(), i + len);
  }
  return text.substr(0, i);
}

// Checks that each lead byte is followed by as many continuation bytes as it announces. Unlike
// CutUtf16 it gives a bad lead byte the length 0 and stops there. The bytes E4 B8 alone fail,
// since E4 announces three bytes and there are two.
bool IsValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Blanks a field that isn't UTF-8, because one such string makes json::dump throw and would cost
// the whole report.
std::string Text(const std::string& text) { return IsValidUtf8(text) ? text : std::string(); }

json Dictionary(const CheckResult& r) {
  return json{{"type", r.type},
              {"error_code", r.error_code},
              {"network_type", r.network_type},
              {"ip", Text(r.ip)},
              {"port", r.port},
              {"connection_time_ms", r.connection_time_ms},
              {"rtt_ms", r.rtt_ms},
              {"rtt", Text(r.rtt)},
              {"url", Text(r.url)},
              {"status_code", r.status_code},
              {"check_count", r.check_count},
              {"loss_rate", Text(r.loss_rate)},
              {"domain_name", Text(r.domain_name)},
              {"dns", Text(r.dns)},
              {"ip1", Text(r.ip1)},
              {"ip2", Text(r.ip2)}};
}

// The IM protocol's keep-alive, for the TCP check of the long link.
void InstallKeepAlive() {
  core::sdt::LongLinkKeepAlive k;
  k.cmd_id = &core::proto::longlink_noop_cmdid;
  k.request_body = &core::proto::longlink_noop_req_body;
  // The packer takes one more argument than this hook has, so a lambda fills it with null; unpack
  // below does the same.
  k.pack = [](uint32_t cmdid, uint32_t seq, const AutoBuffer& body, const AutoBuffer& extension,
              AutoBuffer& out) {
    core::proto::longlink_pack(cmdid, seq, body, extension, out, nullptr);
  };
  k.unpack = [](const AutoBuffer& in, uint32_t& cmdid, uint32_t& seq, size_t& len, AutoBuffer& body,
                AutoBuffer& extension) {
    return core::proto::longlink_unpack(in, cmdid, seq, len, body, extension, nullptr);
  };
  k.is_answer = &core::proto::longlink_noop_isresp;
  k.answer_body = &core::proto::longlink_noop_resp_body;
  core::sdt::SetLongLinkKeepAlive(k);
}

}  // namespace

// The static is set up once even when threads race for it. The pointer on the heap is never
// deleted, so the count can't fall to zero and the destructor doesn't run at exit.
std::shared_ptr<QuorvelNetworkDiagnostics> QuorvelNetworkDiagnostics::sharedDiagnostics() {
  // Held for the life of the process.
  static auto* shared = new std::shared_ptr<QuorvelNetworkDiagnostics>(Create(Environment()));
  return *shared;
}

// Building takes two steps because the results handler needs a weak pointer to the object, which
// exists only once a shared_ptr owns it. The object is not ready for use until initPrivate has
// made the queue.
std::shared_ptr<QuorvelNetworkDiagnostics> QuorvelNetworkDiagnostics::Create(
    Environment environment) {
  std::shared_ptr<QuorvelNetworkDiagnostics> self(
      new QuorvelNetworkDiagnostics(std::move(environment)));
  self->initPrivate(self);
  return self;
}

// clock_ reads env_ and not the parameter, which has been moved from by then. Members are
// initialized in the order of their declaration, so env_ has to be declared before clock_. Hooks
// left empty get the real check and the Linux path monitor.
QuorvelNetworkDiagnostics::QuorvelNetworkDiagnostics(Environment environment)
    : env_(std::move(environment)), clock_(env_.clock ? *env_.clock : Clock::Real()) {
  if (!env_.start_check) {
    env_.start_check = [](const CheckTargetList& longlink, const CheckTargetList& shortlink,
                          int mode, int timeout, const core::sdt::CheckOptions& options) {
      return core::sdt::StartActiveCheck(longlink, shortlink, mode, timeout, options);
    };
  }
  if (!env_.make_path_monitor) {
    env_.make_path_monitor = [] { return std::make_unique<platform::network::LinuxPathMonitor>(); };
  }
}

// The monitor is cancelled first, as its handler and its executor hold bare pointers to this
// object and to the queue.
QuorvelNetworkDiagnostics::~QuorvelNetworkDiagnostics() {
  if (pathMonitor_) pathMonitor_->Cancel();
  stateQueue_.reset();  // lets a running task end before the state goes
}

void QuorvelNetworkDiagnostics::initPrivate(
    const std::shared_ptr<QuorvelNetworkDiagnostics>& self) {
  // Made first, since the results handler and the path monitor both post to it.
  stateQueue_ = std::make_unique<platform::dispatch::WorkerQueue>(kQueueLabel, 1, clock_);
  InstallKeepAlive();
  std::weak_ptr<QuorvelNetworkDiagnostics> weak = self;
  // The handler is handed to the core and may outlive this object. The weak pointer keeps it from
  // extending the object's life and makes a late delivery do nothing.
  core::sdt::SetDeliverCheckResults([weak](uint64_t run_id, const CheckResultList& results) {
    if (auto service = weak.lock()) service->handleCoreNetCheckResults(results, run_id);
  });
  startNetworkMonitor();
}

void QuorvelNetworkDiagnostics::startNetworkMonitor() {
  pathMonitor_ = env_.make_path_monitor();
  pathMonitor_->SetUpdateHandler(
      [this](const platform::network::NetworkPath& path) { OnPath(path); });
  // Updates run as tasks on the state queue, so OnPath writes the network fields on the same queue
  // where jsonForChecks reads them.
  platform::dispatch::WorkerQueue* queue = stateQueue_.get();
  pathMonitor_->Start([queue](std::function<void()> task) { queue->Async(std::move(task)); });
}

// A path may use several links at once and the first match wins, so Wi-Fi hides cellular. A
// satisfied path without limits gives the detail
// status=satisfied;expensive=false;constrained=false.
void QuorvelNetworkDiagnostics::OnPath(const platform::network::NetworkPath& path) {
  networkType_ = path.uses_wifi       ? "wifi"
                 : path.uses_cellular ? "cellular"
                 : path.uses_wired    ? "wired"
                 : path.uses_loopback ? "loopback"
                                      : "other";
  using Status = platform::network::NetworkPath::Status;
  const char* status = path.status == Status::kSatisfied            ? "satisfied"
                       : path.status == Status::kRequiresConnection ? "satisfiable"
                                                                    : "unsatisfied";
  networkDetail_ = std::string("status=") + status +
                   ";expensive=" + (path.is_expensive ? "true" : "false") +
                   ";constrained=" + (path.is_constrained ? "true" : "false");
}

// Splits a URL into a lower-case scheme and host, a port, and the host:port key by which captures
// are spaced. An authority of user@Im:1883 gives host im, port 1883 and key im:1883. Returns
// nullopt when there is no valid scheme or no host.
std::optional<QuorvelNetworkDiagnostics::Target> QuorvelNetworkDiagnostics::ParseTarget(
    const std::string& url) {
  Target target;
  std::string rest = url;
  size_t sep = url.find("://");
  if (sep != std::string::npos && sep > 0 && std::isalpha(static_cast<unsigned char>(url[0]))) {
    bool scheme_ok = std::all_of(url.begin(), url.begin() + static_cast<long>(sep), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    if (!scheme_ok) return std::nullopt;
    target.scheme = Lower(url.substr(0, sep));
    rest = url.substr(sep + 3);
  } else {
    return std::nullopt;  // no authority, so no host
  }
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last @ ends the user part, which is dropped whole and so stays out of the target's host
  // and key.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string port_text;
  if (!authority.empty() && authority[0] == '[') {
    // A host in brackets contains colons itself, so the port is looked for only after the closing
    // bracket: [a::b]:80 gives host a::b and port text 80.
    size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    target.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') {
      port_text = authority.substr(close + 2);
    }
  } else {
    size_t colon = authority.rfind(':');
    target.host = authority.substr(0, colon);
    if (colon != std::string::npos) port_text = authority.substr(colon + 1);
  }
  target.host = Lower(target.host);
  if (target.host.empty()) return std::nullopt;
  // At most 18 digits, so the value stays below 10^18 and fits a 64-bit unsigned long in
  // std::stoul. A port text that fails the test counts as none, and the scheme's default applies
  // where there is one.
  bool explicit_port = !port_text.empty() && port_text.size() <= 18 &&
                       std::all_of(port_text.begin(), port_text.end(), [](char c) {
                         return std::isdigit(static_cast<unsigned char>(c));
                       });
  if (explicit_port) {
    target.port = std::stoul(port_text);
  } else if (target.scheme == "https" || target.scheme == "wss") {
    target.port = 443;
  } else if (target.scheme == "http" || target.scheme == "ws") {
    target.port = 80;
  }
  target.key = target.host + ":" + std::to_string(target.port);
  return target;
}

// Parsing and trimming happen on the caller's thread, and only the finished copies go to the
// queue. A URL without a usable host is dropped silently. Trimming comes before cutting, so
// leading blanks don't use up the limit.
void QuorvelNetworkDiagnostics::captureFailureWithReason(const std::string& reason,
                                                         const std::string& targetURL,
                                                         const std::string& errorMessage) {
  std::optional<Target> target = ParseTarget(targetURL);
  if (!target) return;
  std::string trimmed_reason =
      CutUtf16(foundation::TrimmingWhitespaceAndNewlines(reason), kMaxReasonUnits);
  std::string trimmed_error =
      CutUtf16(foundation::TrimmingWhitespaceAndNewlines(errorMessage), kMaxErrorUnits);
  stateQueue_->Async([this, target = *target, trimmed_reason, trimmed_error] {
    StartDiagnosis(target, trimmed_reason, trimmed_error);
  });
}

// Builds a tcp URL so that both forms share one path. A port outside 1 to 65535 is left out of it.
void QuorvelNetworkDiagnostics::captureFailureWithReason(const std::string& reason,
                                                         const std::string& host,
                                                         unsigned long port,
                                                         const std::string& errorMessage) {
  if (host.empty()) return;
  std::string url = "tcp://" + host;
  if (port >= 1 && port <= 65535) url += ":" + std::to_string(port);
  captureFailureWithReason(reason, url, errorMessage);
}

void QuorvelNetworkDiagnostics::StartDiagnosis(const Target& target, const std::string& reason,
                                               const std::string& errorMessage) {
  auto now = clock_.Now();
  auto last = lastCaptureDates_.find(target.key);
  if (last != lastCaptureDates_.end() && now - last->second < kCaptureSpacing) return;
  if (!activeRequestID_.empty()) return;
  // Set only after both refusals, so a failure turned away because another request is active can
  // be captured once that one ends. It is set before the check starts, so a run that can't start
  // still uses up the 60 seconds for this target.
  lastCaptureDates_[target.key] = now;

  // The id also names the report file, and its quorvel- prefix is what pruneReportsInDirectory
  // looks for. A reason of connect gives quorvel-connect- and a lower-case UUID.
  std::string id = "quorvel-" + (reason.empty() ? std::string("network") : reason) + "-" +
                   Lower(platform::foundation::NewUuidString());
  activeRequestID_ = id;
  activeReason_ = reason;
  activeErrorMessage_ = errorMessage;
  activeTargetScheme_ = target.scheme;
  activeTargetHost_ = target.host;
  activeTargetPort_ = target.port;

  CheckTargetList longlink;
  // The subscript enters the host even when the port is out of range; only its list is then left
  // empty.
  std::vector<CheckTarget>& entries = longlink[target.host];
  bool port_ok = target.port >= 1 && target.port <= 65535;
  if (port_ok) entries.emplace_back(target.host, static_cast<uint16_t>(target.port));
  CheckTargetList shortlink;
  int mode = core::sdt::kCheckPingAndDns | core::sdt::kCheckTcp;
  core::sdt::CheckOptions options;
  if (target.scheme == "http" && target.port == 80) {
    shortlink[target.host].emplace_back(target.host, 80);
    mode |= core::sdt::kCheckHttp;
    options.http_check_path.clear();
  }
  // The keep-alive answer exists only on the long link.
  options.tcp_keepalive = target.scheme == "tcp";
  qinfo("").TSF("quorvel core netdiag start request=%_, host=%_, port=%_", id, target.host,
                static_cast<uint64_t>(target.port));
  // This runs on the state queue, so even a check that finishes at once has its results queued
  // behind this task, and activeRunID_ is set by the time they are compared.
  activeRunID_ = env_.start_check(longlink, shortlink, mode, kBudgetMs, options);
  if (activeRunID_ == 0) {
    // No engine, or another caller's run: no results of this request will come.
    ClearActive();
    return;
  }
  // The timer isn't cancelled when results come in time. It holds its own id, and as each id has a
  // fresh UUID, a late timer finds another id or none and leaves a newer request alone.
  stateQueue_->AsyncAfter(std::chrono::milliseconds(kBudgetMs + kActiveMarginMs), [this, id] {
    if (activeRequestID_ != id) return;
    qerror(kLogTag).TSF("network diagnostic got no results request_id=%_", id);
    ClearActive();
  });
}

// The results are converted before the hop, so the queued task owns its data and doesn't depend on
// the caller's list.
void QuorvelNetworkDiagnostics::handleCoreNetCheckResults(const CheckResultList& results,
                                                          uint64_t run_id) {
  json checks = json::array();
  for (const CheckResult& r : results) checks.push_back(Dictionary(r));
  qinfo("").TSF("quorvel core netdiag completed checks=%_", checks.size());
  stateQueue_->Async([this, checks = std::move(checks), run_id] {
    // Another caller's run says nothing of this request's target.
    if (activeRequestID_.empty() || run_id != activeRunID_) return;
    FinishDiagnosis(checks);
  });
}

void QuorvelNetworkDiagnostics::FinishDiagnosis(const json& checks) {
  // A blank reason reads "network" in the report, but stays blank in the
  // ready line and the notification.
  std::string reason = activeReason_;
  std::string id = activeRequestID_;
  // The report reads the active fields, so they can be cleared only afterwards. They are cleared
  // even if nothing could be written, which lets the next capture start.
  persistReportJSON(jsonForChecks(checks, id, reason), id, reason);
  ClearActive();
}

void QuorvelNetworkDiagnostics::ClearActive() {
  activeRequestID_.clear();
  activeRunID_ = 0;
  activeReason_.clear();
  activeErrorMessage_.clear();
  activeTargetScheme_.clear();
  activeTargetHost_.clear();
  activeTargetPort_ = 0;
}

// Returns an empty string if the text can't be made, which persistReportJSON takes as nothing to
// write. It reads the active and network fields and so has to run on the state queue.
std::string QuorvelNetworkDiagnostics::jsonForChecks(const json& checks,
                                                     const std::string& requestID,
                                                     const std::string& reason) {
  json report{
      {"request_id", requestID},
      {"reason", reason.empty() ? std::string("network") : reason},
      {"error", activeErrorMessage_},
      {"target_scheme", activeTargetScheme_},
      {"target_host", activeTargetHost_},
      {"target_port", activeTargetPort_},
      {"network_type", networkType_.empty() ? std::string("unknown") : networkType_},
      {"network_detail", networkDetail_.empty() ? std::string("status=unknown") : networkDetail_},
      {"core", "QuorvelCore/Core SDT"},
      {"checks", checks.is_array() ? checks : json::array()}};
  std::string text;
  try {
    text = report.dump();
  } catch (const json::exception&) {
    return std::string();
  }
  // Slashes only occur inside strings in JSON text.
  std::string escaped;
  // The input size is the minimum; each slash adds one byte, so a/b becomes a\/b, which JSON reads
  // as the same string.
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string QuorvelNetworkDiagnostics::diagnosticReportDirectoryURL() {
  if (!env_.report_directory.empty()) return env_.report_directory;
  return platform::foundation::ApplicationSupportDirectory() + "/Quorvel/Diagnostics";
}

// Each failure is logged and ends the work there, so the notification goes out only after the
// report has been written.
void QuorvelNetworkDiagnostics::persistReportJSON(const std::string& json_text,
                                                  const std::string& requestID,
                                                  const std::string& reason) {
  if (json_text.empty()) {
    qerror(kLogTag).TSF("QuorvelCore network diagnostic produced an empty report request_id=%_",
                        requestID);
    return;
  }
  std::string directory = diagnosticReportDirectoryURL();
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) {
    qerror(kLogTag).TSF("Cannot create diagnostic directory: %_", ec.message());
    return;
  }
  // Linux has no device backup to leave the folder out of.
  std::string path = directory + "/" + requestID + ".json";
  std::string error;
  if (!platform::foundation::WriteFileAtomically(path, json_text, 0644, &error)) {
    qerror(kLogTag).TSF("Cannot write diagnostic report request_id=%_ error=%_", requestID,
                        error.empty() ? std::string("unknown") : error);
    return;
  }
  // Runs after the write, so the new report counts towards the limit.
  pruneReportsInDirectory(directory);
  qinfo("").TSF("quorvel core netdiag report ready request=%_, reason=%_", requestID, reason);
  std::string notified_reason = reason;
  QuorvelNetworkDiagnostics* object = this;
  platform::dispatch::MainQueue().Async([object, path, requestID, notified_reason] {
    platform::foundation::NotificationCenter::Default().Post(
        kQuorvelNetworkDiagnosticReportReadyNotification, object,
        {{"reportURL", std::string("file://") + path},
         {"requestID", requestID},
         {"reason", notified_reason}});
  });
}

void QuorvelNetworkDiagnostics::pruneReportsInDirectory(const std::string& directory) {
  struct Entry {
    std::string path;
    // Empty when stat failed. Such an entry sorts as the oldest, so it can go as surplus but never
    // by age.
    std::optional<std::chrono::system_clock::time_point> modified;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(directory, ec)) {
    std::string name = item.path().filename().string();
    // Only the reports: the crash report waiting beside them is never pruned.
    if (name.empty() || name[0] == '.' || name.rfind("quorvel-", 0) != 0 || name.size() < 5 ||
        name.compare(name.size() - 5, 5, ".json") != 0) {
      continue;
    }
    Entry entry{item.path().string(), std::nullopt};
    struct stat st {};
    if (stat(entry.path.c_str(), &st) == 0) {
      entry.modified = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::seconds(st.st_mtim.tv_sec) +
              std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    }
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (!a.modified) return b.modified.has_value();
    if (!b.modified) return false;
    return *a.modified < *b.modified;
  });
  // File times are wall-clock times, so the cutoff uses WallNow and not the Now that spaces
  // captures.
  auto cutoff = clock_.WallNow() - kMaxReportAge;
  // The test avoids an unsigned wrap below zero. With three files too many, surplus is 3 and the
  // first three of the sorted list, the oldest, go.
  size_t surplus = entries.size() > kMaxReports ? entries.size() - kMaxReports : 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (i < surplus || (entry.modified && *entry.modified < cutoff)) {
      std::filesystem::remove(entry.path, ec);
    }
  }
}

// Waits for a marker task behind the tasks queued so far; a check still running or a pending
// timeout is not waited for. It must not be called on the state queue, which would then wait for
// itself.
void QuorvelNetworkDiagnostics::WaitUntilIdle() {
  std::promise<void> done;
  std::future<void> waited = done.get_future();
  stateQueue_->Async([&done] { done.set_value(); });
  waited.wait();
}

// Asks on the state queue, so captures queued earlier are already counted in the answer. The same
// ban on calling it from that queue applies.
bool QuorvelNetworkDiagnostics::diagnosing() {
  std::promise<bool> done;
  std::future<bool> waited = done.get_future();
  stateQueue_->Async([this, &done] { done.set_value(!activeRequestID_.empty()); });
  return waited.get();
}
