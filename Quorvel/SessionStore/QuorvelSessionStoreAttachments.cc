// The sends whose content carries a local file the IM service uploads first:
// files, pictures, picture data, stickers, videos and voice recordings. The
// bridge prepares and sends each on a global queue; the conversation's
// progress entry shows the upload until the last upload to it has ended.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"

namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

// The last path component, as the file name a file message carries.
std::string LastPathComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return path;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<double> QuorvelSessionStore::mediaUploadProgress(
    const QuorvelConversationItem& conversation) const {
  const auto& entries = mediaUploadProgressByConversationId.get();
  auto it = entries.find(conversation.id());
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

void QuorvelSessionStore::setMediaUploadProgress(const QuorvelConversationItem& conversation,
                                                 double fraction) {
  const double limited = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  mediaUploadProgressByConversationId.mutate(
      [&](auto& entries) { entries.insert_or_assign(conversation.id(), limited); });
  postStateDidChange();
}

void QuorvelSessionStore::clearMediaUploadProgress(const QuorvelConversationItem& conversation) {
  mediaUploadProgressByConversationId.mutate(
      [&](auto& entries) { entries.erase(conversation.id()); });
}

void QuorvelSessionStore::beginUpload(const QuorvelConversationItem& conversation) {
  const std::string key = conversation.id();
  ++uploadsUnderWay_[key];
  mediaUploadProgressByConversationId.mutate(
      [&](auto& entries) { entries.insert_or_assign(key, 0.0); });
}

void QuorvelSessionStore::endUpload(const QuorvelConversationItem& conversation) {
  auto it = uploadsUnderWay_.find(conversation.id());
  if (it != uploadsUnderWay_.end() && --it->second > 0) return;
  if (it != uploadsUnderWay_.end()) uploadsUnderWay_.erase(it);
  clearMediaUploadProgress(conversation);
}

std::shared_ptr<QuorvelProgressThrottle> QuorvelSessionStore::uploadProgress(
    const QuorvelConversationItem& conversation) {
  return QuorvelProgressThrottle::create([weak = weak_from_this(), conversation](double fraction) {
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
      store->setMediaUploadProgress(conversation, fraction);
    }
  });
}

QuorvelIMUploadProgress QuorvelSessionStore::progressCallback(
    std::shared_ptr<QuorvelProgressThrottle> gate) {
  // Each report is handled on the main queue, after what runs there now.
  return [gate = std::move(gate)](double fraction) {
    platform::dispatch::MainQueue().Async([gate, fraction] { gate->report(fraction); });
  };
}

bool QuorvelSessionStore::beginMediaSend(const QuorvelConversationItem& conversation,
                                         const QuorvelIMCompletion& completion) {
  if (!passesSendConnectionGate(completion)) return false;
  beginWork();
  beginUpload(conversation);
  postStateDidChange();
  return true;
}

void QuorvelSessionStore::sendFileMessage(const std::string& data, const std::string& filePath,
                                          const QuorvelConversationItem& conversation,
                                          QuorvelIMCompletion completion) {
  if (!beginMediaSend(conversation, completion)) return;
  const SendRules rules{.failureText = "文件发送失败（", .isUpload = true};
  std::shared_ptr<QuorvelProgressThrottle> gate = uploadProgress(conversation);
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion), gate);
  if (nativeIM_->imService() == nullptr || data.empty()) return result(-1, true);
  const std::string fileName = LastPathComponent(filePath);
  const int64_t type = conversation.conversationType;
  const std::string target = conversation.targetId;
  QuorvelIMUploadProgress progress = progressCallback(gate);
  nativeIM_->sendFile(fileName, data, type, target, result, progress);
}

void QuorvelSessionStore::sendImageMessage(const std::shared_ptr<platform::uikit::UIImage>& picture,
                                           const QuorvelConversationItem& conversation,
                                           QuorvelIMCompletion completion) {
  if (!beginMediaSend(conversation, completion)) return;
  const SendRules rules{.failureText = "图片发送失败（", .isUpload = true};
  std::shared_ptr<QuorvelProgressThrottle> gate = uploadProgress(conversation);
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion), gate);
  if (nativeIM_->imService() == nullptr) return result(-1, true);
  const int64_t type = conversation.conversationType;
  const std::string target = conversation.targetId;
  QuorvelIMUploadProgress progress = progressCallback(gate);
  nativeIM_->sendImage(picture, type, target, result, progress);
}

void QuorvelSessionStore::sendImageData(const std::string& data,
                                        const QuorvelConversationItem& conversation,
                                        QuorvelIMCompletion completion) {
  if (!beginMediaSend(conversation, completion)) return;
  const SendRules rules{.failureText = "图片发送失败（", .isUpload = true};
  std::shared_ptr<QuorvelProgressThrottle> gate = uploadProgress(conversation);
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion), gate);
  if (nativeIM_->imService() == nullptr) return result(-1, true);
  const int64_t type = conversation.conversationType;
  const std::string target = conversation.targetId;
  QuorvelIMUploadProgress progress = progressCallback(gate);
  nativeIM_->sendImageData(data, type, target, result, progress);
}

void QuorvelSessionStore::sendStickerMessage(const std::string& text,
                                             const QuorvelConversationItem& conversation,
                                             QuorvelIMCompletion completion) {
  if (!beginMediaSend(conversation, completion)) return;
  const SendRules rules{.failureText = "贴纸发送失败（", .isUpload = true};
  std::shared_ptr<QuorvelProgressThrottle> gate = uploadProgress(conversation);
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion), gate);
  // The bridge looks for the IM service itself, once the picture is drawn.
  if (text.empty()) return result(-1, true);
  QuorvelIMUploadProgress progress = progressCallback(gate);
  nativeIM_->sendEmojiSticker(text, conversation, result, progress);
}

void QuorvelSessionStore::sendVideoMessage(const std::string& filePath,
                                           const QuorvelConversationItem& conversation,
                                           QuorvelIMCompletion completion) {
  if (!beginMediaSend(conversation, completion)) return;
  const SendRules rules{.failureText = "视频发送失败（", .isUpload = true};
  std::shared_ptr<QuorvelProgressThrottle> gate = uploadProgress(conversation);
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion), gate);
  if (nativeIM_->imService() == nullptr || !FileExists(filePath)) return result(-1, true);
  const int64_t type = conversation.conversationType;
  const std::string target = conversation.targetId;
  QuorvelIMUploadProgress progress = progressCallback(gate);
  nativeIM_->sendVideo(filePath, type, target, result, progress);
}

void QuorvelSessionStore::sendVoiceMessage(const std::string& filePath, int64_t durationSeconds,
                                           const QuorvelConversationItem& conversation,
                                           QuorvelIMCompletion completion) {
  if (!beginMediaSend(conversation, completion)) return;
  const SendRules rules{.failureText = "语音发送失败（", .isUpload = true};
  std::shared_ptr<QuorvelProgressThrottle> gate = uploadProgress(conversation);
  QuorvelIMCompletion result = sendResult(conversation, rules, std::move(completion), gate);
  if (nativeIM_->imService() == nullptr || !FileExists(filePath)) return result(-1, true);
  QuorvelIMUploadProgress progress = progressCallback(gate);
  nativeIM_->sendVoice(filePath, std::max<int64_t>(durationSeconds, 1), conversation, result,
                       progress);
}
