#include "Quorvel/APIClient/QuorvelEventStream.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "platform/dispatch/global_queues.h"

namespace {

using platform::http::HttpError;
using platform::http::HttpRequest;
using platform::http::HttpResponse;
using platform::http::HttpTask;

constexpr std::string_view kDataField = "data:";

// The length of the blank (a tab or a Unicode space separator, in UTF-8) that
// starts |text| at |at|, or 0.
size_t BlankAt(std::string_view text, size_t at) {
  static constexpr std::string_view kBlanks[] = {"\t",           " ",
                                                 "\xC2\xA0",     "\xE1\x9A\x80",
                                                 "\xE2\x80\x80", "\xE2\x80\x81",
                                                 "\xE2\x80\x82", "\xE2\x80\x83",
                                                 "\xE2\x80\x84", "\xE2\x80\x85",
                                                 "\xE2\x80\x86", "\xE2\x80\x87",
                                                 "\xE2\x80\x88", "\xE2\x80\x89",
                                                 "\xE2\x80\x8A", "\xE2\x80\xAF",
                                                 "\xE2\x81\x9F", "\xE3\x80\x80"};
  std::string_view rest = text.substr(at);
  for (std::string_view blank : kBlanks) {
    if (rest.substr(0, blank.size()) == blank) return blank.size();
  }
  return 0;
}

// The length of the blank that ends |text|, or 0.
size_t BlankBefore(std::string_view text) {
  // A blank is at most three bytes; the longest match ending here is the one.
  for (size_t length = 3; length >= 1; --length) {
    if (text.size() < length) continue;
    size_t at = text.size() - length;
    if (BlankAt(text, at) == length) return length;
  }
  return 0;
}

std::string TrimBlanks(std::string_view text) {
  while (size_t n = BlankAt(text, 0)) text.remove_prefix(n);
  while (size_t n = BlankBefore(text)) text.remove_suffix(n);
  return std::string(text);
}

// One call's transfer. The session delivers its steps one at a time, but the
// handle arrives from the calling thread, hence the lock.
struct StreamState {
  std::mutex mutex;
  std::shared_ptr<HttpTask> task;
  bool cancelWanted = false;
  bool finished = false;
  bool responded = false;
  QuorvelEventStreamReader reader;
  std::function<void(QuorvelEventStreamResult)> done;

  // Reports once; the transfer is let go as soon as the result is known.
  void finish(QuorvelEventStreamResult result, bool release) {
    std::shared_ptr<HttpTask> cancel;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (finished) return;
      finished = true;
      if (release) {
        cancel = task;
        cancelWanted = true;
      }
    }
    if (cancel) cancel->Cancel();
    std::function<void(QuorvelEventStreamResult)> report = std::move(done);
    done = nullptr;
    report(std::move(result));
  }

  void adopt(std::shared_ptr<HttpTask> handle) {
    bool cancel;
    {
      std::lock_guard<std::mutex> lock(mutex);
      task = handle;
      cancel = cancelWanted;
    }
    if (cancel) handle->Cancel();
  }
};

QuorvelEventStreamResult Failure(QuorvelClientError error) {
  QuorvelEventStreamResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

std::optional<std::string> QuorvelEventStreamReader::take(const std::string& line) {
  if (line.compare(0, kDataField.size(), kDataField) == 0) {
    pending_.push_back(TrimBlanks(std::string_view(line).substr(kDataField.size())));
    return std::nullopt;
  }
  if (!line.empty() || pending_.empty()) return std::nullopt;
  std::string data;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (i > 0) data += '\n';
    data += pending_[i];
  }
  pending_.clear();
  return data;
}

QuorvelEventStreamHandle QuorvelOpenEventStream(
    platform::http::HttpSession& session, const std::string& url,
    std::function<void(QuorvelEventStreamResult)> done) {
  HttpRequest request;
  request.url = url;
  request.method = "GET";
  // The stream stays quiet between events for as long as the server likes.
  request.idleTimeout = std::nullopt;
  request.headers = {{"Accept", "text/event-stream"}, {"Cache-Control", "no-cache"}};

  auto state = std::make_shared<StreamState>();
  state->done = std::move(done);
  platform::http::HttpStreamHandler handler;
  handler.onResponse = [state](const HttpResponse& response) {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->responded = true;
    }
    const int status = response.statusCode;
    if (status <= 0) {
      state->finish(Failure(QuorvelClientError::invalidResponse()), true);
    } else if (status < 200 || status > 299) {
      state->finish(Failure(QuorvelClientError::serverStatus(status)), true);
    }
  };
  handler.onLine = [state](const std::string& line) {
    if (std::optional<std::string> data = state->reader.take(line)) {
      QuorvelEventStreamResult result;
      result.data = std::move(*data);
      state->finish(std::move(result), true);
    }
  };
  handler.onComplete = [state](const std::optional<HttpError>& error) {
    bool responded;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      responded = state->responded;
    }
    if (!error) {
      state->finish(Failure(QuorvelClientError::transport("SSE 事件连接已断开")), false);
    } else if (!responded) {
      state->finish(Failure(QuorvelClientError::transport(error->description)), false);
    } else {
      QuorvelEventStreamResult result;
      result.readFailure = *error;
      state->finish(std::move(result), false);
    }
  };
  std::shared_ptr<HttpTask> task =
      session.StreamTask(std::move(request), platform::dispatch::GlobalQueue(), std::move(handler));
  state->adopt(task);
  return QuorvelEventStreamHandle(task);
}
