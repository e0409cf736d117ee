// How a message record becomes its row: where it stands in its sender's run,
// whether the row names its sender, its spacing and upload progress, which
// of the screen's handlers its taps reach, and what a tap on its mention
// opens.
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

QuorvelMessageGroupPosition ChatViewController::messageGroupPosition(size_t index) const {
  return QuorvelMessageGroupPositionAt(storedMessages(), index);
}

bool ChatViewController::configureMessageCell(QuorvelMessageCell& cell,
                                              const QuorvelDisplayMessage& message, size_t index) {
  const std::vector<QuorvelDisplayMessage>& messages = storedMessages();
  const bool hasFollowingMessage = index + 1 < messages.size();
  const bool nextIsRedacted =
      hasFollowingMessage && QuorvelMessageCell::isRedactedKind(messages[index + 1].contentKind);
  const QuorvelMessageGroupPosition position = QuorvelMessageGroupPositionAt(messages, index);
  const bool showsSenderIdentity = conversation_.conversationType != 0;
  std::optional<double> uploadProgress;
  if (message.status == 0 && !QuorvelMessageCell::isTextKind(message.contentKind)) {
    uploadProgress = store()->mediaUploadProgress(conversation_);
  }
  const bool compact = QuorvelMessageCell::isRedactedKind(message.contentKind) || nextIsRedacted;

  // Each handler holds the screen weakly: a cell may outlive it.
  QuorvelMessageCell::Actions actions;
  std::weak_ptr<ChatViewController> weak = weakSelf();
  actions.imagePreview = [weak](const std::string& imageData) {
    if (auto screen = weak.lock()) screen->previewImageData(imageData);
  };
  actions.imageFilePreview = [weak](const std::string& fileURL) {
    if (auto screen = weak.lock()) screen->previewImageFile(fileURL);
  };
  actions.videoPreview = [weak](const std::string& url) {
    if (auto screen = weak.lock()) screen->previewVideo(url);
  };
  actions.filePreview = [weak, name = message.contentTitle](const std::string& fileURL) {
    if (auto screen = weak.lock()) screen->shareFile(fileURL, name);
  };
  actions.remoteMediaError = [weak] {
    if (auto screen = weak.lock()) screen->showMediaDownloadFailure();
  };
  actions.pollVote = [weak, message](const std::vector<int64_t>& optionIndexes,
                                     QuorvelPollMessageView::VoteCompletion done) {
    auto screen = weak.lock();
    if (!screen) {
      if (done) done(false);
      return;
    }
    screen->votePoll(message, optionIndexes, std::move(done));
  };
  actions.pollResults = [weak, message] {
    if (auto screen = weak.lock()) screen->handleViewPollResults(message);
  };
  actions.contactMessage = [weak](const std::string& userId) {
    if (auto screen = weak.lock()) screen->openContactConversation(userId);
  };
  actions.contactSave = [weak](const std::string& userId) {
    if (auto screen = weak.lock()) screen->addContactFromCard(userId);
  };
  actions.mention = [weak](const QuorvelMentionTarget& target) {
    if (auto screen = weak.lock()) screen->showMentionTarget(target);
  };
  actions.audioPreview = [weak](const std::string& url, const QuorvelDisplayMessage& m) {
    if (auto screen = weak.lock()) screen->playVoiceMessage(url, m.messageId);
  };
  return cell.configure(message, position, showsSenderIdentity, compact, hasFollowingMessage,
                        uploadProgress, std::move(actions));
}

void ChatViewController::showMentionTarget(const QuorvelMentionTarget& target) {
  if (target.kind == QuorvelMentionTarget::Kind::allMembers) {
    auto alert = UIAlertController::make("@所有人", "这条消息提醒了当前群聊中的所有成员。",
                                         UIAlertControllerStyle::alert);
    alert->addAction(UIAlertAction::make("知道了", UIAlertActionStyle::defaultStyle));
    present(alert, true);
    return;
  }
  if (target.userId.empty() || !screens_.friendDetail) return;
  if (UINavigationController* navigation = navigationController()) {
    navigation->pushViewController(screens_.friendDetail(store(), target.userId), true);
  }
}
