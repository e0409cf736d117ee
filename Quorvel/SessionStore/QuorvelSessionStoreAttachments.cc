// The sends whose content carries a local file the IM service uploads first:
// files, pictures, picture data, stickers, videos and voice recordings. The
// bridge prepares and sends each on a global queue; the conversation's
// progress entry shows the upload until the last upload to it has ended.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Quorvel/SessionStore/QuorvelMainQueueCheck.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"

namespace {

// An empty path and a lookup that fails with an error both count as no file. The error_code
// overload reports such errors without throwing, so a bad path ends as a refused send and not as
// an exception.
bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

// The last path component, as the file name a file message carries.
std::string LastPathComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The loop stops at one character, so "///" arrives here as "/". Without this return the substr
  // below would give an empty name. A path such as "/a/b.txt/" has lost its trailing slash by now
  // and yields "b.txt".
  if (path == "/") return path;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// An empty result means there is no entry for the conversation, which differs from 0.0:
// beginUpload stores 0.0 before the first report comes in.
std::optional<double> QuorvelSessionStore::mediaUploadProgress(
    const QuorvelConversationItem& conversation) const {
  const auto& entries = mediaUploadProgressByConversationId.get();
  auto it = entries.find(conversation.id());
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

void QuorvelSessionStore::setMediaUploadProgress(const QuorvelConversationItem& conversation,
                                                 double fraction) {
  QuorvelAssertOnMainQueue();
  // NaN has to be caught first, because its comparisons are all false and std::clamp would hand it
  // back unchanged. Otherwise 1.7 is stored as 1.0 and -0.2 as 0.0.
  const double limited = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  mediaUploadProgressByConversationId.mutate(
      [&](auto& entries) { entries.insert_or_assign(conversation.id(), limited); });
  postStateDidChange();
}

// Unlike setMediaUploadProgress, this posts no state change; that is left to the caller.
void QuorvelSessionStore::clearMediaUploadProgress(const QuorvelConversationItem& conversation) {
  QuorvelAssertOnMainQueue();
  mediaUploadProgressByConversationId.mutate(
      [&](auto& entries) { entries.erase(conversation.id()); });
}

// Uploads are counted per conversation id because several can run to one conversation at once.
// They share a single progress entry, so a second upload raises the count to 2 and sets the shown
// fraction back to 0.0.
void QuorvelSessionStore::beginUpload(const QuorvelConversationItem& conversation) {
  const std::string key = conversation.id();
  ++uploadsUnderWay_[key];
  mediaUploadProgressByConversationId.mutate(
      [&](auto& entries) { entries.insert_or_assign(key, 0.0); });
}

// Call this once for each beginUpload. With two uploads under way, the first call takes the count
// from 2 to 1 and keeps the entry; the second takes it to 0, drops the counter and clears the
// entry.
void QuorvelSessionStore::endUpload(const QuorvelConversationItem& conversation) {
  auto it = uploadsUnderWay_.find(conversation.id());
  // The decrement sits inside the condition and runs only when a counter was found. With no
  // counter, control falls through and the progress entry is still cleared.
  if (it != uploadsUnderWay_.end() && --it->second > 0) return;
  if (it != uploadsUnderWay_.end()) uploadsUnderWay_.erase(it);
  clearMediaUploadProgress(conversation);
}

std::shared_ptr<QuorvelProgressThrottle> QuorvelSessionStore::uploadProgress(
    const QuorvelConversationItem& conversation) {
  // An upload of a session that has ended shows in nobody's conversation:
  // the next user may well have one under the same key.
  return QuorvelProgressThrottle::create([weak = weak_from_this(),
                                          session = sessionGeneration_.current(),
                                          conversation](double fraction) {
    // The closure holds the store weakly, so a long upload does not keep it alive. The session
    // number was taken when the upload began and is compared again at each report.
    std::shared_ptr<QuorvelSessionStore> store = weak.lock();
    if (store && store->isCurrentSession(session)) {
      store->setMediaUploadProgress(conversation, fraction);
    }
  });
}

QuorvelIMUploadProgress QuorvelSessionStore::progressCallback(
    std::shared_ptr<QuorvelProgressThrottle> gate) {
  // Each report is handled on the main queue, after what runs there now.
  return [gate = std::move(gate)](double fraction) {
    // setMediaUploadProgress asserts the main queue, hence the hop. The block copies the shared
    // pointer, so the gate lives until the report has run.
    platform::dispatch::MainQueue().Async([gate, fraction] { gate->report(fraction); });
  };
}

// The connection check comes first, so a send stopped there leaves no work or upload count behind.
// It is handed the completion because runMediaSend returns without calling it when this yields
// false.
bool QuorvelSessionStore::beginMediaSend(const QuorvelConversationItem& conversation,
                                         const QuorvelIMCompletion& completion) {
  if (!passesSendConnectionGate(completion)) return false;
  beginWork();
  beginUpload(conversation);
  // Posted after beginUpload, which posts nothing itself, so that observers already find the new
  // 0.0 entry.
  postStateDidChange();
  return true;
}

// The shared path of all the sends here. The caller works out refused beforehand, but it is acted
// on only after the connection check, so a connection failure takes precedence over a refusal.
void QuorvelSessionStore::runMediaSend(
    const QuorvelConversationItem& conversation, const char* failureText, bool refused,
    QuorvelIMCompletion completion,
    const std::function<void(QuorvelIMCompletion, QuorvelIMUploadProgress)>& send) {
  QuorvelAssertOnMainQueue();
  if (!beginMediaSend(conversation, completion)) return;
  const SendRules rules{.failureText = failureText, .isUpload = true};
  std::shared_ptr<QuorvelProgressThrottle> gate = uploadProgress(conversation);
  // The completion is moved only now, since beginMediaSend above still needed it. The gate is
  // copied, as the progress callback takes the same one.
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion), gate);
  // A refusal goes through result and not the bare completion, because the work and the upload
  // have already begun.
  if (refused) return result(-1, true);
  // This call is made before runMediaSend returns, which is what lets the callers' lambdas capture
  // their arguments by reference.
  send(std::move(result), progressCallback(gate));
}

void QuorvelSessionStore::sendFileMessage(const std::string& data, const std::string& filePath,
                                          const QuorvelConversationItem& conversation,
                                          QuorvelIMCompletion completion) {
  // The content comes from data, so empty data is refused while filePath is never looked up on
  // disk; it only supplies the name, "report.pdf" for "/tmp/report.pdf".
  const bool refused = nativeIM_->imService() == nullptr || data.empty();
  runMediaSend(conversation, "文件发送失败（", refused, std::move(completion),
               [&](QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
                 nativeIM_->sendFile(LastPathComponent(filePath), data,
                                     conversation.conversationType, conversation.targetId,
                                     std::move(result), std::move(progress));
               });
}

void QuorvelSessionStore::sendImageMessage(const std::shared_ptr<platform::uikit::UIImage>& picture,
                                           const QuorvelConversationItem& conversation,
                                           QuorvelIMCompletion completion) {
  const bool refused = nativeIM_->imService() == nullptr;
  runMediaSend(conversation, "图片发送失败（", refused, std::move(completion),
               [&](QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
                 nativeIM_->sendImage(picture, conversation.conversationType, conversation.targetId,
                                      std::move(result), std::move(progress));
               });
}

void QuorvelSessionStore::sendImageData(const std::string& data,
                                        const QuorvelConversationItem& conversation,
                                        QuorvelIMCompletion completion) {
  const bool refused = nativeIM_->imService() == nullptr;
  runMediaSend(conversation, "图片发送失败（", refused, std::move(completion),
               [&](QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
                 nativeIM_->sendImageData(data, conversation.conversationType,
                                          conversation.targetId, std::move(result),
                                          std::move(progress));
               });
}

void QuorvelSessionStore::sendStickerMessage(const std::string& text,
                                             const QuorvelConversationItem& conversation,
                                             QuorvelIMCompletion completion) {
  // The bridge looks for the IM service itself, once the picture is drawn.
  runMediaSend(conversation, "贴纸发送失败（", text.empty(), std::move(completion),
               [&](QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
                 nativeIM_->sendEmojiSticker(text, conversation, std::move(result),
                                             std::move(progress));
               });
}

void QuorvelSessionStore::sendVideoMessage(const std::string& filePath,
                                           const QuorvelConversationItem& conversation,
                                           QuorvelIMCompletion completion) {
  // The disk is consulted only when the service is present. The check holds for this moment alone;
  // the file must stay in place for the bridge to read later.
  const bool refused = nativeIM_->imService() == nullptr || !FileExists(filePath);
  runMediaSend(conversation, "视频发送失败（", refused, std::move(completion),
               [&](QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
                 nativeIM_->sendVideo(filePath, conversation.conversationType,
                                      conversation.targetId, std::move(result),
                                      std::move(progress));
               });
}

void QuorvelSessionStore::sendVoiceMessage(const std::string& filePath, int64_t durationSeconds,
                                           const QuorvelConversationItem& conversation,
                                           QuorvelIMCompletion completion) {
  const bool refused = nativeIM_->imService() == nullptr || !FileExists(filePath);
  runMediaSend(conversation, "语音发送失败（", refused, std::move(completion),
               [&](QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
                 // The duration is raised to at least one second: 0 becomes 1, and 12 stays 12.
                 // The template argument is spelled out because the literal 1 is an int and
                 // std::max needs both arguments to have one type.
                 nativeIM_->sendVoice(filePath, std::max<int64_t>(durationSeconds, 1), conversation,
                                      std::move(result), std::move(progress));
               });
}
