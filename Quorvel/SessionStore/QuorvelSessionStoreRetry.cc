// Retry of a failed outgoing message: a new message of the same kind, made
// from the failed record's display values, sent like any other. Once the IM
// service has taken the new message it holds a record of it, sent or failed,
// so the old record and its row go: the conversation shows one.
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Quorvel/APIClient/QuorvelURL.h"
#include "Quorvel/Model/QuorvelLinkMessageContent.h"
#include "Quorvel/Model/QuorvelQuoteInfo.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"
#include "Quorvel/SessionStore/QuorvelMainQueueCheck.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

namespace {

using Kind = QuorvelMessageContentKind::Case;
using platform::foundation::TrimmingWhitespaceAndNewlines;

// The display status of a failed send; canRetryFailedMessage accepts no other.
constexpr int64_t kRetrySendFailed = 2;

// The error_code overload of exists does not throw for file system errors; a path that cannot be
// examined counts as missing, just like an absent or empty one.
bool MediaFileExists(const std::optional<std::string>& path) {
  std::error_code error;
  return path && !path->empty() && std::filesystem::exists(*path, error);
}

// These kinds get upload progress and need a file on disk. The list has to agree with the switch
// in resendFailedMessage: a kind added only here would pass canRetryFailedMessage and then be
// refused there.
bool IsUploadKind(Kind kind) {
  return kind == Kind::image || kind == Kind::audio || kind == Kind::file || kind == Kind::video ||
         kind == Kind::sticker;
}

bool IsWebLink(const std::optional<std::string>& url) {
  if (!url) return false;
  std::optional<QuorvelURLParts> parts = QuorvelURLSplit(*url);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

// A whole decimal number, as a text-to-integer conversion reads it (an
// optional sign, digits only); none otherwise.
std::optional<int64_t> WholeNumber(const std::string& text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars reads a leading minus but not a plus, so a plus is skipped by hand. A lone "+"
  // leaves nothing to read and gives none.
  if (begin != end && *begin == '+') ++begin;
  if (begin == end || *begin == '+') return std::nullopt;
  int64_t value = 0;
  auto [stop, error] = std::from_chars(begin, end, value);
  // Stopping before the end means trailing characters, as in "12秒"; a number too large for int64_t
  // sets the error. Both give none.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

// Reads the seconds back from the displayed subtitle: the first run of characters up to a space,
// as a whole number. "12 秒" gives 12. "秒", "0 s" and an empty subtitle give the minimum of 1.
int64_t QuorvelSessionStore::retryVoiceDuration(const std::string& subtitle) {
  const size_t start = subtitle.find_first_not_of(' ');
  int64_t seconds = 0;
  if (start != std::string::npos) {
    // With no further space, stop is npos and substr takes the rest of the string.
    const size_t stop = subtitle.find(' ', start);
    seconds = WholeNumber(subtitle.substr(start, stop - start)).value_or(0);
  }
  return seconds < 1 ? 1 : seconds;
}

// The title is trimmed only for the blank test and returned as it stands, so " report.pdf" keeps
// its space. A blank title falls back to the last part of the path: "/f/x.bin" gives "x.bin".
std::string QuorvelSessionStore::retryFileName(const std::string& title,
                                               const std::string& filePath) {
  if (!TrimmingWhitespaceAndNewlines(title).empty()) return title;
  return std::filesystem::path(filePath).filename().string();
}

// Whether a retry may start: connected, outgoing, failed, and still holding something to send.
// Several images in one message are not covered and give false. retryFailedMessage asks again
// itself, so a caller may use this just to decide what to show.
bool QuorvelSessionStore::canRetryFailedMessage(const QuorvelDisplayMessage& message) {
  if (connectionState.get() != "正常连接") return false;
  if (!message.isOutgoing || message.status != kRetrySendFailed) return false;
  const Kind kind = message.contentKind.kind();
  if (kind == Kind::text || kind == Kind::quote) {
    return !TrimmingWhitespaceAndNewlines(message.text).empty();
  }
  if (kind == Kind::link) return IsWebLink(message.linkURL);
  if (IsUploadKind(kind)) return MediaFileExists(message.mediaFilePath);
  return false;
}

// A refusal answers the completion at once with -1 and changes no state: no error text, no post.
// Otherwise the work and upload counts are raised before the resend, because each way out of
// resendFailedMessage ends in runRetryResult, which lowers them again.
void QuorvelSessionStore::retryFailedMessage(const QuorvelDisplayMessage& message,
                                             const QuorvelConversationItem& conversation,
                                             QuorvelIMCompletion completion) {
  QuorvelAssertOnMainQueue();
  if (!canRetryFailedMessage(message)) {
    if (completion) completion(-1, true);
    return;
  }
  beginWork();
  if (IsUploadKind(message.contentKind.kind())) beginUpload(conversation);
  postStateDidChange();
  resendFailedMessage(message, conversation, std::move(completion));
}

// Picks one of three routes: text and links through sendContent, media through the bridge, or
// refuse when something needed is absent. Every route has to reach runRetryResult once, or
// isWorking would stay set.
void QuorvelSessionStore::resendFailedMessage(const QuorvelDisplayMessage& record,
                                              const QuorvelConversationItem& conversation,
                                              QuorvelIMCompletion completion) {
  const Kind kind = record.contentKind.kind();
  const bool isUpload = IsUploadKind(kind);
  std::shared_ptr<QuorvelProgressThrottle> gate = isUpload ? uploadProgress(conversation) : nullptr;
  // Weak, so a send still waiting for its answer does not keep the store alive.
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
  // Answers of the IM service's own send. An error after it stored the new
  // message leaves that one as the failed copy, so the old row goes; one
  // before (nothing stored) must keep the old row, or the text is lost.
  auto stored = std::make_shared<bool>(false);
  // The stored flag is read when the answer arrives, not when this lambda is made. It has to be
  // shared because the send fills it in only after the lambda was handed over.
  auto imAnswer = [weak, session, record, conversation, completion, gate, stored](int64_t code,
                                                                                  bool failed) {
    runRetryResult(weak, session, record, conversation, false, completion, gate, code, failed,
                   /*accepted=*/!failed || *stored);
  };
  // A check of ours refused before anything was sent.
  auto refuse = [&] {
    // Passes isUpload on, so the upload begun in retryFailedMessage is ended too. The completion
    // is copied, not moved, into the other callbacks because a refusal may still come after they
    // are built.
    runRetryResult(weak, session, record, conversation, isUpload, completion, gate, -1, true,
                   /*accepted=*/false);
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();

  if (kind == Kind::text || kind == Kind::quote) {
    if (im == nullptr) return refuse();
    // The stored text goes out as it is, untrimmed; trimming is used only to find out whether it
    // is blank.
    auto content = std::make_shared<QuorvelTextMessageContent>(record.text);
    content->mentionType = QuorvelMentionType::none;
    // Decided by the quote itself and not by the kind: a quote message whose preview is gone is
    // sent as plain text.
    if (record.quote) {
      content->quoteInfo = QuorvelQuoteInfo::initWithMessageUid(
          record.quote->messageUid, record.quote->senderUserId, record.quote->senderDisplayName,
          record.quote->messageDigest);
    }
    *stored = sendContent(*im, sendConversation(conversation), content, "message_send",
                          "Core send error=", imAnswer) > 0;
    return;
  }
  if (kind == Kind::link) {
    if (!record.linkURL || im == nullptr) return refuse();
    // Title, digest and thumbnail come from the record, so the page is not fetched again.
    auto content = std::make_shared<QuorvelLinkMessageContent>();
    content->title = record.contentTitle;
    content->contentDigest = record.contentSubtitle;
    content->url = *record.linkURL;
    content->thumbnailURL = record.previewThumbnailURL;
    *stored = sendContent(*im, sendConversation(conversation), content, "link_send",
                          "Core link send error=", imAnswer) > 0;
    return;
  }

  // The bridge's media sends: a -1 is their own refusal (a file they could
  // not read), any other failure an answer of the IM service.
  QuorvelIMCompletion result = retryResult(record, conversation, isUpload, completion, gate);
  // Uses the same gate that runRetryResult closes before anything else.
  QuorvelIMUploadProgress progress = progressCallback(gate);
  if (!record.mediaFilePath) return refuse();
  const std::string path = *record.mediaFilePath;
  const bool exists = MediaFileExists(path);
  // The bridge sends do not share one argument order: image and file take progress before result,
  // the others result before progress.
  switch (kind) {
    case Kind::image:
      if (!exists) return refuse();
      return nativeIM_->sendImageFile(path, conversation, progress, result);
    case Kind::audio: {
      if (im == nullptr || !exists) return refuse();
      const int64_t seconds = retryVoiceDuration(record.contentSubtitle);
      return nativeIM_->sendVoice(path, seconds, conversation, result, progress);
    }
    case Kind::file: {
      if (!exists) return refuse();
      const std::string name = retryFileName(record.contentTitle, path);
      return nativeIM_->sendFileAtURL(path, name, conversation, progress, result);
    }
    case Kind::video: {
      if (im == nullptr || !exists) return refuse();
      const int64_t type = conversation.conversationType;
      const std::string target = conversation.targetId;
      return nativeIM_->sendVideo(path, type, target, result, progress);
    }
    case Kind::sticker: {
      if (im == nullptr || !exists) return refuse();
      std::shared_ptr<QuorvelConversation> target = sendConversation(conversation);
      return nativeIM_->sendStickerContent(path, target, result, progress);
    }
    // Still goes through refuse, so the counts raised by retryFailedMessage are lowered.
    default:
      return refuse();
  }
}

// Makes the callback for the bridge's media sends. The session is noted now, when the send starts,
// so a later answer can be matched to it. Code 0 without failure or a failure with 5 counts as
// accepted, a failure with -1 does not.
QuorvelIMCompletion QuorvelSessionStore::retryResult(
    const QuorvelDisplayMessage& record, const QuorvelConversationItem& conversation, bool isUpload,
    QuorvelIMCompletion completion, std::shared_ptr<QuorvelProgressThrottle> progress) {
  return [weak = weak_from_this(), session = sessionGeneration_.current(), record, conversation,
          isUpload, completion = std::move(completion), progress](int64_t code, bool failed) {
    runRetryResult(weak, session, record, conversation, isUpload, completion, progress, code,
                   failed, /*accepted=*/!failed || code != -1);
  };
}

// Shared end of every retry. The parameters are values because a coroutine may run on after its
// caller has returned, when references would dangle.
QuorvelSessionStore::Task QuorvelSessionStore::runRetryResult(
    std::weak_ptr<QuorvelSessionStore> weak, QuorvelSessionGeneration::Value session,
    QuorvelDisplayMessage record, QuorvelConversationItem conversation, bool isUpload,
    QuorvelIMCompletion completion, std::shared_ptr<QuorvelProgressThrottle> progress, int64_t code,
    bool failed, bool accepted) {
  if (progress) progress->close();
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  // With the store gone the completion is not called; with only the session ended it is.
  if (!store) co_return;
  // The counts and lists now belong to a newer session, so the late answer must not touch them.
  if (!store->isCurrentSession(session)) {
    if (completion) completion(code, failed);
    co_return;
  }
  store->endWork();
  if (isUpload) {
    store->endUpload(conversation);
  }
  // Without a row id of at least 1 there is nothing to delete, and the list is left to the reload.
  if (accepted && record.messageId >= 1) {
    if (QuorvelIMServiceInterface* im = store->nativeIM_->imService()) {
      im->deleteMessage(record.messageId);
    }
    store->removeMessages({record.messageId}, conversation);
  }
  // Comes after the removal, so the reload brings in the new message without the old row beside
  // it.
  store->loadMessages(conversation, std::nullopt, false, false);
  if (failed) store->errorMessage.set("消息重试失败（" + std::to_string(code) + "）");
  if (completion) completion(code, failed);
  store->postStateDidChange();
}
