/*
 * Runs HTTP transfers over libcurl's multi interface, on one thread per session. DataTask and
 * StreamTask wrap a request in a Transfer and submit it; the session's thread sets up a curl
 * handle for it and drives it in Loop, where curl's callbacks collect the response and the body or
 * pass on lines. Success, failure, cancel, idleness and closing all end in Finish, which posts the
 * outcome for the caller's queue. Callers' threads and the session's thread share the members
 * under mutex_ and the atomic cache and cookie pointers; the running transfers belong to the
 * session's thread alone.
 */
#include "platform/http/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/log/qlogger.h"
#include "platform/http/curl_error.h"
#include "platform/http/line_splitter.h"
#include "platform/http/ordered_delivery.h"

namespace platform::http {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr char kTag[] = "platform.http";

// curl_global_init has to come before other curl calls and is not thread-safe in every build, so
// sessions made at once on several threads meet at one flag.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request in flight, owned by the session's thread.
struct Transfer {
  // The easy handle goes first, as it still points at |header_list| and |error_buffer|. If it was
  // added to the multi handle, it must have been removed from it before this runs.
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (header_list != nullptr) curl_slist_free_all(header_list);
  }

  std::shared_ptr<HttpTask> task;
  std::shared_ptr<OrderedDelivery> delivery;
  HttpRequest request;
  // Where the answer's cookies go; none: not kept.
  HTTPCookieStorage* cookies = nullptr;
  bool streamed = false;
  // Used by a data task; a streamed one reports through |handler|.
  std::function<void(HttpResult)> done;
  HttpStreamHandler handler;

  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  // curl holds this address while the handle lives, so a Transfer is passed on by unique_ptr and
  // stays in place.
  char error_buffer[CURL_ERROR_SIZE] = {};

  HttpResponse response;
  // True once the final answer's head was dealt with; keeps its cookies and onResponse from being
  // handled twice.
  bool head_complete = false;
  std::string body;
  LineSplitter lines;
  // Why the body was refused part way (past a size limit).
  std::optional<HttpError> refused;

  // The idle timeout counts from here. Begin starts it; header lines, body bytes and changed
  // progress counts restart it.
  SteadyClock::time_point last_activity;
  // The counts OnProgress last saw, to tell movement from a mere tick.
  curl_off_t uploaded = 0;
  curl_off_t downloaded = 0;
};

// Either character alone counts, not only the pair.
bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// The scheme, host and port of |url|, without what could carry a secret
// (user information, path, query).
std::string Origin(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t host = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", host);
  if (end == std::string::npos) end = url.size();
  const size_t at = url.rfind('@', end);
  const size_t from = at != std::string::npos && at >= host ? at + 1 : host;
  return url.substr(0, host) + url.substr(from, end - from);
}

// Borrows HttpResponse::Header for its comparison without regard to case, at the cost of copying
// the list.
bool HasHeader(const HeaderList& headers, const char* name) {
  HttpResponse probe;
  probe.headers = headers;
  return probe.Header(name).has_value();
}

// CR and LF count as blanks, so the line that ends a head comes out empty; OnHeader relies on
// that.
std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(blanks);
  return std::string(text.substr(start, end - start + 1));
}

// "HTTP/1.1 204 No Content" -> 204; 0 when it is no status line.
int StatusOf(std::string_view line) {
  if (line.rfind("HTTP/", 0) != 0) return 0;
  size_t space = line.find(' ');
  // Three characters must follow the space. In "HTTP/1.1 204 No Content" the space is at 8, the
  // digits are read at 9 to 11, and |status| goes 2, 20, 204. "HTTP/1.1 20" is too short and gives
  // 0.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

// Whether an answer may be kept by a private cache: a whole 200 answer to a
// GET that neither side marked "no-store" and that does not vary on
// everything.
bool IsCacheable(const HttpRequest& request, const HttpResponse& response) {
  if (request.method != "GET" || response.statusCode != 200) return false;
  // Only the value is lowered, so |word| must be given in lower case. "Private, No-Store" says
  // "no-store"; a missing field says nothing.
  auto says = [](const std::optional<std::string>& value, std::string_view word) {
    if (!value) return false;
    std::string lower = *value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
  };
  HttpResponse asked;
  asked.headers = request.headers;
  if (says(asked.Header("Cache-Control"), "no-store")) return false;
  if (says(response.Header("Cache-Control"), "no-store")) return false;
  if (const auto vary = response.Header("Vary"); vary && Trimmed(*vary) == "*") return false;
  return true;
}

}  // namespace

// Kept apart from HttpSession so that tasks can hold it weakly and be cancelled after the session
// is gone.
class HttpSession::Core {
 public:
  // |multi_| has to exist before the thread starts, since Loop uses it at once.
  explicit Core(std::optional<std::string> trusted) : trusted_(std::move(trusted)) {
    InitCurlOnce();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Loop(); });
  }

  // The thread must have ended before the multi handle is freed; by then Loop has taken its
  // transfers out of it.
  ~Core() {
    Stop();
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  // Counts for transfers that end from now on, as the cache is looked up at the end; the cookie
  // jar is looked up when a transfer begins. Neither pointer is owned.
  void SetCache(URLCache* cache) { cache_.store(cache); }
  void SetCookies(HTTPCookieStorage* cookies) { cookies_.store(cookies); }

  // Queues before waking, so the round that the wake starts finds the transfer.
  void Submit(std::unique_ptr<Transfer> transfer) {
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.push_back(std::move(transfer));
    WakeLocked();
  }

  void Wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    WakeLocked();
  }

  // Later calls return at once, which matters because ~HttpSession and ~Core both come here. The
  // lock is released before the join: Loop needs it to finish.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      WakeLocked();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Needs |mutex_| held. curl_multi_wakeup may be called from other threads, and a wake sent while
  // Loop is not polling makes its next poll return at once, so it is not lost.
  void WakeLocked() {
    if (multi_ != nullptr && !stopped_) curl_multi_wakeup(multi_);
  }

  // Each round takes the new transfers, ends the cancelled and idle ones, lets curl work, collects
  // what it finished, and sleeps until there is traffic, a wake or a deadline.
  void Loop() {
    pthread_setname_np(pthread_self(), "http.session");
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> fresh;
      bool stopping;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out under the lock and begun outside it, so Submit and Wake need not wait for
        // curl or the cookie jar.
        fresh.swap(incoming_);
        stopping = stopping_;
      }
      // Done even when stopping: these then land in |running_| and are ended below, where leaving
      // them out would leave their callers without an outcome.
      for (std::unique_ptr<Transfer>& transfer : fresh) Begin(std::move(transfer));
      if (stopping) break;

      // Comes before curl works, so a cancelled transfer receives nothing more in this round.
      EndCancelledAndIdle();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = running_.find(message->easy_handle);
        if (it == running_.end()) continue;
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        running_.erase(it);
        curl_multi_remove_handle(multi_, transfer->easy);
        Complete(*transfer, message->data.result);
      }
      curl_multi_poll(multi_, nullptr, 0, NextWaitMs(), nullptr);
    }
    // The session goes: whatever still runs ends as cancelled.
    for (auto& [easy, transfer] : running_) {
      curl_multi_remove_handle(multi_, easy);
      Finish(*transfer, HttpError{HttpErrorCode::kCancelled, "the HTTP session was closed"});
    }
    running_.clear();
    // Covers what was submitted after the last swap. |stopped_| is set under the same lock, so
    // later wakes leave the multi handle alone.
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::unique_ptr<Transfer>& transfer : incoming_) {
      Finish(*transfer, HttpError{HttpErrorCode::kCancelled, "the HTTP session was closed"});
    }
    incoming_.clear();
    stopped_ = true;
  }

  // Moves a transfer from waiting to running. On an early return it has been finished and is freed
  // here, without entering |running_|.
  void Begin(std::unique_ptr<Transfer> transfer) {
    if (transfer->task->cancelRequested()) {
      Finish(*transfer, HttpError{HttpErrorCode::kCancelled, "cancelled"});
      return;
    }
    if (std::optional<HttpError> refused = Configure(*transfer)) {
      Finish(*transfer, *refused);
      return;
    }
    // Starts the idle clock before a byte moves, so the timeout bounds connecting too.
    transfer->last_activity = SteadyClock::now();
    if (curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
      Finish(*transfer, HttpError{HttpErrorCode::kFailed, "the transfer could not be started"});
      return;
    }
    CURL* easy = transfer->easy;
    running_.emplace(easy, std::move(transfer));
  }

  // Turns the request into curl options; an error returned is the transfer's outcome. curl keeps
  // pointers into |t|, which therefore must not move while the handle lives.
  std::optional<HttpError> Configure(Transfer& t) {
    const HttpRequest& request = t.request;
    // Header lines are built from these texts: a line break would let a value
    // add headers of its own.
    if (HasLineBreak(request.method) || request.method.empty()) {
      return HttpError{HttpErrorCode::kFailed, "invalid HTTP method"};
    }
    for (const auto& [name, value] : request.headers) {
      if (name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
          name.find(':') != std::string::npos) {
        return HttpError{HttpErrorCode::kFailed, "invalid HTTP header field"};
      }
    }
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return HttpError{HttpErrorCode::kFailed, "out of memory"};
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which does not go with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // The given file takes the place of the default certificates; clearing CAPATH keeps a default
    // folder from adding to them.
    if (trusted_) {
      curl_easy_setopt(e, CURLOPT_CAINFO, trusted_->c_str());
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    // An empty string makes curl ignore the proxy environment variables too, which leaving the
    // option unset would not.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // A redirect is reported to the caller as the answer, with its 3xx status.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);

    // Without NOBODY curl would wait for a body that the answer to a HEAD may announce but does
    // not carry.
    if (request.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || request.body) {
      // The body options make curl send a POST, and CUSTOMREQUEST below changes the name. A PUT
      // with a body sets both, a DELETE without one sets the name alone, and a POST without one
      // sends an empty body.
      if (request.body || request.method == "POST") {
        const std::string empty;
        const std::string& body = request.body ? *request.body : empty;
        // The size has to be set first: COPYPOSTFIELDS copies that many bytes at once, zero bytes
        // included, where it would otherwise stop at the first zero. As it copies, |empty| may end
        // with this block.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.data());
      }
      if (request.method != "POST") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
    }

    for (const auto& [name, value] : request.headers) {
      // An empty value needs the "Name;" form, else the field is dropped.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    // No field of curl's own choosing: no form content type for a body, and
    // no waiting for "100 Continue".
    if (!HasHeader(request.headers, "Content-Type")) {
      t.header_list = curl_slist_append(t.header_list, "Content-Type:");
    }
    if (!HasHeader(request.headers, "Expect")) {
      t.header_list = curl_slist_append(t.header_list, "Expect:");
    }
    // Read once per transfer, so the answer's cookies go to the jar the request's came from, even
    // if the session is given another meanwhile.
    t.cookies = cookies_.load();
    // A "Cookie" field of the caller's own takes the place of the jar's.
    if (t.cookies != nullptr && !HasHeader(request.headers, "Cookie")) {
      if (std::optional<std::string> cookie = t.cookies->cookieHeader(request.url)) {
        t.header_list = curl_slist_append(t.header_list, ("Cookie: " + *cookie).c_str());
      }
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Core::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Core::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // curl does not call OnProgress without this.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Core::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    return std::nullopt;
  }

  // curl calls this with one whole header line at a time, inside curl_multi_perform. Returning
  // another number than |bytes| would end the transfer, so a line without a colon is passed over.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    t.last_activity = SteadyClock::now();
    if (int status = StatusOf(line); status != 0) {
      // A new head: an interim answer (1xx) came before.
      t.response = HttpResponse{};
      t.response.statusCode = status;
      return bytes;
    }
    std::string text = Trimmed(line);
    if (text.empty()) {
      // The blank line after an interim head does nothing: with 103, blank, 200, blank, only the
      // second blank counts. Cookies are stored before the body arrives and so stay even if the
      // body then fails.
      if (t.response.statusCode >= 200 && !t.head_complete) {
        t.head_complete = true;
        if (t.cookies != nullptr) t.cookies->storeCookies(t.request.url, t.response.headers);
        if (t.streamed) PostResponse(t);
      }
      return bytes;
    }
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
      t.response.headers.emplace_back(Trimmed(text.substr(0, colon)),
                                      Trimmed(text.substr(colon + 1)));
    }
    return bytes;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t.last_activity = SteadyClock::now();
    if (!t.streamed) {
      // Subtracts because a sum could overflow; this test itself keeps the body within the limit,
      // so the difference cannot wrap. With a limit of 10 and 8 bytes held, 2 more fit and 3 are
      // refused.
      if (bytes > t.request.maxBodyBytes - t.body.size()) {
        t.refused = HttpError{
            HttpErrorCode::kFailed,
            "the answer is larger than " + std::to_string(t.request.maxBodyBytes) + " bytes"};
        return 0;  // ends the transfer
      }
      t.body.append(data, bytes);
      return bytes;
    }
    // onResponse has to be posted before the first line.
    if (!t.head_complete) {
      t.head_complete = true;
      PostResponse(t);
    }
    // Feed returns false when a line outgrows the limit NewTransfer gave the splitter. Returning 0
    // then ends the transfer, and Complete reports |refused|.
    if (!t.lines.Feed(std::string_view(data, bytes),
                      [&t](std::string line) { PostLine(t, line); })) {
      t.refused =
          HttpError{HttpErrorCode::kFailed, "a line of the answer is longer than " +
                                                std::to_string(t.request.maxLineBytes) + " bytes"};
      return 0;
    }
    return bytes;
  }

  // curl also calls this when nothing has moved, so only a changed count is activity. It is what
  // notices an upload, during which the other callbacks may stay silent. A result other than 0
  // would abort the transfer.
  static int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                        curl_off_t uploaded) {
    Transfer& t = *static_cast<Transfer*>(user);
    if (downloaded != t.downloaded || uploaded != t.uploaded) {
      t.downloaded = downloaded;
      t.uploaded = uploaded;
      t.last_activity = SteadyClock::now();
    }
    return 0;
  }

  // Copies what the closure needs, as the Transfer may be gone when the queue runs it.
  // deliveryStopped is asked at that moment, so a stop also silences what was already posted.
  static void PostResponse(Transfer& t) {
    t.delivery->Post([task = t.task, on = t.handler.onResponse, response = t.response] {
      if (on && !task->deliveryStopped()) on(response);
    });
  }

  static void PostLine(Transfer& t, std::string line) {
    t.delivery->Post([task = t.task, on = t.handler.onLine, line = std::move(line)] {
      if (on && !task->deliveryStopped()) on(line);
    });
  }

  void EndCancelledAndIdle() {
    const SteadyClock::time_point now = SteadyClock::now();
    for (auto it = running_.begin(); it != running_.end();) {
      Transfer& t = *it->second;
      std::optional<HttpError> end;
      // Cancel is asked first, so a transfer that is also idle ends as cancelled. With a timeout
      // of 60 seconds and the last byte at second 5, a round at second 65 or later ends it.
      if (t.task->cancelRequested()) {
        end = HttpError{HttpErrorCode::kCancelled, "cancelled"};
      } else if (t.request.idleTimeout && now - t.last_activity >= *t.request.idleTimeout) {
        end = HttpError{HttpErrorCode::kTimedOut, "the request timed out"};
      }
      if (!end) {
        ++it;
        continue;
      }
      // The handle leaves the multi handle while its Transfer still lives; erase then gives the
      // next entry, so this path needs no increment.
      curl_multi_remove_handle(multi_, it->first);
      std::unique_ptr<Transfer> transfer = std::move(it->second);
      it = running_.erase(it);
      Finish(*transfer, end);
    }
  }

  // The time to the nearest idle deadline, at most a second. It is rounded up: with 250.2 ms left,
  // waiting 250 would wake too early and poll again, 251 wakes past the deadline. A deadline
  // already gone gives 0.
  int NextWaitMs() const {
    auto wait = std::chrono::milliseconds(1000);
    const SteadyClock::time_point now = SteadyClock::now();
    for (const auto& [easy, t] : running_) {
      if (!t->request.idleTimeout) continue;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(t->last_activity +
                                                               *t->request.idleTimeout - now);
      wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    return static_cast<int>(wait.count());
  }

  // A refusal is looked at first, because it also makes curl report a write error, which would
  // hide the reason.
  void Complete(Transfer& t, CURLcode code) {
    if (t.refused) {
      Finish(t, t.refused);
      return;
    }
    if (code != CURLE_OK) {
      Finish(t, HttpErrorFromCurl(code, t.error_buffer));
      return;
    }
    if (t.streamed) {
      if (!t.head_complete) {
        t.head_complete = true;
        PostResponse(t);
      }
      // Lets the splitter hand over what it still holds; this has to precede Finish, so that
      // onComplete comes last.
      t.lines.Finish([&t](std::string line) { PostLine(t, std::move(line)); });
    }
    Finish(t, std::nullopt);
  }

  // Keeps the whole answer of a data task in the session's cache, or drops
  // what the cache held for its URL when this answer may not be kept, so it
  // never holds an answer older than the last one seen.
  void Remember(const Transfer& t) {
    URLCache* cache = cache_.load();
    if (cache == nullptr || t.streamed) return;
    if (!IsCacheable(t.request, t.response)) {
      // Only a GET drops the entry; another method on the same URL leaves it.
      if (t.request.method == "GET") cache->removeCachedResponse(t.request.url);
      return;
    }
    cache->storeCachedResponse(t.request.url, CachedResponse{t.response, t.body});
  }

  // Reports the end of |t| once; a cancel asked for before the end was
  // decided wins over the outcome.
  void Finish(Transfer& t, std::optional<HttpError> error) {
    if (!t.task->MarkFinished()) return;
    // An error that already says cancelled keeps its own description, such as that of the closed
    // session.
    if (t.task->cancelRequested() && !(error && error->code == HttpErrorCode::kCancelled)) {
      error = HttpError{HttpErrorCode::kCancelled, "cancelled"};
    }
    // The user is shown a short text by the kind; the transport's own words
    // are kept here.
    if (error && error->code != HttpErrorCode::kCancelled) {
      qwarn(kTag) << "HTTP " << t.request.method << " " << Origin(t.request.url)
                  << " failed: " << error->description;
    }
    if (t.streamed) {
      // Not held back by deliveryStopped, unlike the response and the lines: a cancelled stream
      // still gets its end.
      t.delivery->Post([on = t.handler.onComplete, error] {
        if (on) on(error);
      });
      return;
    }
    HttpResult result;
    result.error = std::move(error);
    // After an error the response and the body stay empty, so a partial answer is not handed out.
    // Remember copies both and must run before they are moved away; as it also runs before the
    // Post, |done| finds the cache up to date.
    if (result.ok()) {
      Remember(t);
      result.response = std::move(t.response);
      result.body = std::move(t.body);
    }
    t.delivery->Post([done = t.done, result = std::move(result)]() mutable {
      if (done) done(std::move(result));
    });
  }

  const std::optional<std::string> trusted_;
  std::atomic<URLCache*> cache_{nullptr};
  std::atomic<HTTPCookieStorage*> cookies_{nullptr};
  CURLM* multi_ = nullptr;
  // Guards |incoming_|, |stopping_| and |stopped_|.
  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  bool stopping_ = false;
  bool stopped_ = false;
  // Used by the session's thread alone, so it needs no lock. The key is the transfer's own easy
  // handle, by which curl names it.
  std::map<CURL*, std::unique_ptr<Transfer>> running_;
  std::thread thread_;
};

HttpSession::HttpSession() : core_(std::make_shared<Core>(std::nullopt)) {}

HttpSession::HttpSession(std::string trustedCertificatesFile)
    : core_(std::make_shared<Core>(std::move(trustedCertificatesFile))) {}

// Ends the thread here and does not wait for ~Core: a task being cancelled on another thread may
// hold the core a moment longer.
HttpSession::~HttpSession() { core_->Stop(); }

// Made on the first call and never destroyed, so it stays usable while the process exits. The
// cache and the jar are set before a caller can see it.
HttpSession& HttpSession::Shared() {
  static HttpSession* session = [] {
    auto* shared = new HttpSession();
    shared->SetURLCache(&URLCache::Shared());
    shared->SetCookieStorage(&HTTPCookieStorage::Shared());
    return shared;
  }();
  return *session;
}

void HttpSession::SetURLCache(URLCache* cache) { core_->SetCache(cache); }

void HttpSession::SetCookieStorage(HTTPCookieStorage* cookies) { core_->SetCookies(cookies); }

namespace {

std::unique_ptr<Transfer> NewTransfer(const std::shared_ptr<HttpSession::Core>& core,
                                      HttpRequest request, dispatch::Queue& queue) {
  auto transfer = std::make_unique<Transfer>();
  // A task kept by its caller must not keep the core alive; once the core is gone its wake does
  // nothing.
  std::weak_ptr<HttpSession::Core> weak = core;
  transfer->task = std::make_shared<HttpTask>([weak] {
    if (auto alive = weak.lock()) alive->Wake();
  });
  transfer->delivery = std::make_shared<OrderedDelivery>(queue);
  // Reads the limit before |request| is moved away.
  transfer->lines = LineSplitter(request.maxLineBytes);
  transfer->request = std::move(request);
  return transfer;
}

}  // namespace

std::shared_ptr<HttpTask> HttpSession::DataTask(HttpRequest request, dispatch::Queue& queue,
                                                std::function<void(HttpResult)> done) {
  std::unique_ptr<Transfer> transfer = NewTransfer(core_, std::move(request), queue);
  transfer->done = std::move(done);
  // Taken before Submit: from then on the transfer is the session's thread's and may already be
  // gone.
  std::shared_ptr<HttpTask> task = transfer->task;
  core_->Submit(std::move(transfer));
  return task;
}

std::shared_ptr<HttpTask> HttpSession::StreamTask(HttpRequest request, dispatch::Queue& queue,
                                                  HttpStreamHandler handler) {
  std::unique_ptr<Transfer> transfer = NewTransfer(core_, std::move(request), queue);
  // Sends the body through the line splitter to |handler|, so maxLineBytes applies in place of
  // maxBodyBytes and nothing is cached.
  transfer->streamed = true;
  transfer->handler = std::move(handler);
  std::shared_ptr<HttpTask> task = transfer->task;
  core_->Submit(std::move(transfer));
  return task;
}

}  // namespace platform::http
