/*
 * Opens an event stream with one GET and reduces whatever happens on it to a single result. The
 * session's callbacks share one StreamState: lines go into its reader, and each outcome goes
 * through finish, where the first one wins. An event, a bad status or an oversized event also
 * cancels the transfer, while a completion has nothing left to cancel. Since the task handle
 * exists only once StreamTask returns, finish and adopt settle through cancelWanted which of them
 * cancels.
 */
#include "Quorvel/APIClient/QuorvelEventStream.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "platform/dispatch/global_queues.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::http::HttpError;
using platform::http::HttpRequest;
using platform::http::HttpResponse;
using platform::http::HttpTask;

constexpr std::string_view kDataField = "data:";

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
      // A cancelled transfer may still complete later; that second outcome stops here.
      if (finished) return;
      finished = true;
      if (release) {
        cancel = task;
        // Remembered because |task| may still be null when the result beats the handle; adopt then
        // does the cancelling.
        cancelWanted = true;
      }
    }
    // Done outside the lock, so a completion set off by the cancel can take the mutex itself.
    if (cancel) cancel->Cancel();
    // Only the one caller that set |finished| gets this far, so |done| needs no lock. Clearing it
    // frees what the callback captured.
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
  if (overflowed_) return std::nullopt;
  // Matched at the very start and by exact case; a line shorter than the field name simply
  // compares unequal.
  if (line.compare(0, kDataField.size(), kDataField) == 0) {
    pending_.push_back(
        platform::foundation::TrimmingWhitespace(std::string_view(line).substr(kDataField.size())));
    // Counts the line feed that will join each text after the first: "12345" and "1234" make 5 + 1
    // + 4 = 10.
    pendingBytes_ += pending_.back().size() + (pending_.size() > 1 ? 1 : 0);
    if (pendingBytes_ > maxEventBytes_) {
      overflowed_ = true;
      pending_.clear();
      pendingBytes_ = 0;
    }
    return std::nullopt;
  }
  // An empty text still counts as pending, so a lone "data:" line yields an event with empty data.
  if (!line.empty() || pending_.empty()) return std::nullopt;
  std::string data;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (i > 0) data += '\n';
    data += pending_[i];
  }
  pending_.clear();
  pendingBytes_ = 0;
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
    } else if (state->reader.overflowed()) {
      // As if the line reader had failed: the stream cannot be read on.
      QuorvelEventStreamResult result;
      result.readFailure = platform::http::HttpError{
          platform::http::HttpErrorCode::kFailed,
          "an event is larger than " + std::to_string(QuorvelEventStreamReader::kMaxEventBytes) +
              " bytes"};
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
      // Even an orderly end is a failure here, unless an event was reported before.
      state->finish(Failure(QuorvelClientError::transport("SSE 事件连接已断开")), false);
    } else if (!responded) {
      state->finish(Failure(QuorvelClientError::transport(error->localizedDescription())), false);
    } else {
      // Once the head has arrived, the platform's error is passed on untouched, so the caller can
      // word it.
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
