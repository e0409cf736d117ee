// The sends, forwarded to the bridge. The store's flat (code, failed) answer
// is made from the bridge's completion; progress passes through unchanged.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

namespace {

// Lets the sends that get a type and a target id use bridge calls that take a whole item. sendFile
// with 1 and "g1" gives an item with those two fields set and the others at their defaults. The
// type is not checked, so an out of range value goes on as it is.
QuorvelConversationItem itemOf(int64_t conversationType, const std::string& targetId) {
  QuorvelConversationItem item;
  item.conversationType = conversationType;
  item.targetId = targetId;
  return item;
}

}  // namespace

// The sends below, the muting and the profile updates get their bridge completion here, so a
// change to the pair changes what all of them tell the store.
QuorvelNativeIMBridge::Completion QuorvelNativeIMBridgeAdapter::flatCompletion(
    QuorvelIMCompletion result) {
  // result is moved into the closure, because the bridge may call it after the send method has
  // returned, when a reference to the parameter would dangle. The adapter itself is not captured,
  // so the completion does not depend on its lifetime.
  return [result = std::move(result)](std::optional<QuorvelNativeIMError> error) {
    // A caller may pass no callback; without this check the call would throw
    // std::bad_function_call.
    if (!result) return;
    // The flag and not the code marks a failure, so an error whose code happened to be 0 would
    // still arrive as failed.
    if (error) {
      result(error->code, true);
    } else {
      result(0, false);
    }
  };
}

// Needs no bridge instance: the conversion is called on the class and not through bridge_.
std::shared_ptr<QuorvelConversation> QuorvelNativeIMBridgeAdapter::makeConversation(
    const QuorvelConversationItem& conversation) {
  return QuorvelNativeIMBridge::makeConversation(conversation);
}

// The bridge takes the conversation before the payload, while this call takes it after, so the two
// change places. A link send has no progress callback.
void QuorvelNativeIMBridgeAdapter::sendLink(const QuorvelLinkPreview& preview,
                                            const QuorvelConversationItem& conversation,
                                            QuorvelIMCompletion result) {
  bridge_->sendLink(conversation, preview, flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::sendFile(const std::string& fileName, const std::string& data,
                                            int64_t conversationType, const std::string& targetId,
                                            QuorvelIMCompletion result,
                                            QuorvelIMUploadProgress progress) {
  // progress is handed over as the caller gave it, empty or not; only result is wrapped. They are
  // separate objects, so the two moves do not depend on the order in which the arguments are
  // evaluated.
  bridge_->sendFile(itemOf(conversationType, targetId), fileName, data, std::move(progress),
                    flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::sendImage(
    const std::shared_ptr<platform::uikit::UIImage>& picture, int64_t conversationType,
    const std::string& targetId, QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
  bridge_->sendImage(itemOf(conversationType, targetId), picture, std::move(progress),
                     flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::sendImageData(const std::string& data, int64_t conversationType,
                                                 const std::string& targetId,
                                                 QuorvelIMCompletion result,
                                                 QuorvelIMUploadProgress progress) {
  bridge_->sendImageData(itemOf(conversationType, targetId), data, std::move(progress),
                         flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::sendEmojiSticker(const std::string& text,
                                                    const QuorvelConversationItem& conversation,
                                                    QuorvelIMCompletion result,
                                                    QuorvelIMUploadProgress progress) {
  bridge_->sendEmojiSticker(conversation, text, std::move(progress),
                            flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::sendVideo(const std::string& filePath, int64_t conversationType,
                                             const std::string& targetId,
                                             QuorvelIMCompletion result,
                                             QuorvelIMUploadProgress progress) {
  bridge_->sendVideo(itemOf(conversationType, targetId), filePath, std::move(progress),
                     flatCompletion(std::move(result)));
}

// The caller supplies the length; nothing here reads it from the file.
void QuorvelNativeIMBridgeAdapter::sendVoice(const std::string& filePath, int64_t durationSeconds,
                                             const QuorvelConversationItem& conversation,
                                             QuorvelIMCompletion result,
                                             QuorvelIMUploadProgress progress) {
  bridge_->sendVoice(conversation, filePath, durationSeconds, std::move(progress),
                     flatCompletion(std::move(result)));
}

// Mind the order: progress comes before result here and in sendFileAtURL, but after it in the
// other sends that take both.
void QuorvelNativeIMBridgeAdapter::sendImageFile(const std::string& filePath,
                                                 const QuorvelConversationItem& conversation,
                                                 QuorvelIMUploadProgress progress,
                                                 QuorvelIMCompletion result) {
  bridge_->sendImageFile(conversation, filePath, std::move(progress),
                         flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::sendFileAtURL(const std::string& filePath,
                                                 const std::string& fileName,
                                                 const QuorvelConversationItem& conversation,
                                                 QuorvelIMUploadProgress progress,
                                                 QuorvelIMCompletion result) {
  bridge_->sendFileAtURL(conversation, filePath, fileName, std::move(progress),
                         flatCompletion(std::move(result)));
}

// Takes a ready QuorvelConversation, such as makeConversation returns, instead of an item. The
// bridge call also differs from the other sends in taking the path before the conversation.
void QuorvelNativeIMBridgeAdapter::sendStickerContent(
    const std::string& filePath, const std::shared_ptr<QuorvelConversation>& conversation,
    QuorvelIMCompletion result, QuorvelIMUploadProgress progress) {
  bridge_->sendStickerContent(filePath, conversation, std::move(progress),
                              flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::forwardMessagesAsComposite(const QuorvelDisplayMessage& message,
                                                              const QuorvelConversationItem& target,
                                                              QuorvelIMCompletion result) {
  bridge_->forwardMessagesAsComposite(message, target, flatCompletion(std::move(result)));
}
