// The sends. Each operation the bridge does not offer yet answers empty, or
// completes with (-1, failed), so that every caller still gets its one answer.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

std::shared_ptr<QuorvelConversation> QuorvelNativeIMBridgeAdapter::makeConversation(
    const QuorvelConversationItem& /*conversation*/) {
  return {};
}

void QuorvelNativeIMBridgeAdapter::sendLink(const QuorvelLinkPreview& /*preview*/,
                                            const QuorvelConversationItem& /*conversation*/,
                                            QuorvelIMCompletion result) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendFile(const std::string& /*fileName*/,
                                            const std::string& /*data*/,
                                            int64_t /*conversationType*/,
                                            const std::string& /*targetId*/,
                                            QuorvelIMCompletion result,
                                            QuorvelIMUploadProgress /*progress*/) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendImage(
    const std::shared_ptr<platform::uikit::UIImage>& /*picture*/, int64_t /*conversationType*/,
    const std::string& /*targetId*/, QuorvelIMCompletion result,
    QuorvelIMUploadProgress /*progress*/) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendImageData(const std::string& /*data*/,
                                                 int64_t /*conversationType*/,
                                                 const std::string& /*targetId*/,
                                                 QuorvelIMCompletion result,
                                                 QuorvelIMUploadProgress /*progress*/) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendEmojiSticker(const std::string& /*text*/,
                                                    const QuorvelConversationItem& /*conversation*/,
                                                    QuorvelIMCompletion result,
                                                    QuorvelIMUploadProgress /*progress*/) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendVideo(const std::string& /*filePath*/,
                                             int64_t /*conversationType*/,
                                             const std::string& /*targetId*/,
                                             QuorvelIMCompletion result,
                                             QuorvelIMUploadProgress /*progress*/) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendVoice(const std::string& /*filePath*/,
                                             int64_t /*durationSeconds*/,
                                             const QuorvelConversationItem& /*conversation*/,
                                             QuorvelIMCompletion result,
                                             QuorvelIMUploadProgress /*progress*/) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendImageFile(const std::string& /*filePath*/,
                                                 const QuorvelConversationItem& /*conversation*/,
                                                 QuorvelIMUploadProgress /*progress*/,
                                                 QuorvelIMCompletion result) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendFileAtURL(const std::string& /*filePath*/,
                                                 const std::string& /*fileName*/,
                                                 const QuorvelConversationItem& /*conversation*/,
                                                 QuorvelIMUploadProgress /*progress*/,
                                                 QuorvelIMCompletion result) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::sendStickerContent(
    const std::string& /*filePath*/, const std::shared_ptr<QuorvelConversation>& /*conversation*/,
    QuorvelIMCompletion result, QuorvelIMUploadProgress /*progress*/) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::forwardMessagesAsComposite(
    const QuorvelDisplayMessage& /*message*/, const QuorvelConversationItem& /*target*/,
    QuorvelIMCompletion result) {
  if (result) result(-1, true);
}
