// What taps on a message open: its picture or video full screen, its file in
// the share sheet, a poll's vote and results, and a contact card's private
// conversation or friend request. Store answers come back through a weak
// reference: a screen gone by then shows nothing.
#include <filesystem>
#include <system_error>

#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Conversation/Support/QuorvelPollResults.h"
#include "Quorvel/MessageViews/QuorvelImagePreviewViewController.h"
#include "Quorvel/MessageViews/QuorvelVideoPreviewViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/graphics/image_codec.h"
#include "platform/sharing/share_service.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

namespace {

// Hands back the object it was given, so the style is already set when the wrapped screen reaches
// present().
std::shared_ptr<UIViewController> FullScreen(std::shared_ptr<UIViewController> preview) {
  preview->setModalPresentationStyle(UIModalPresentationStyle::fullScreen);
  return preview;
}

}  // namespace

void ChatViewController::previewImageData(const std::string& imageData) {
  // Bytes that do not decode give null, and the tap then ends without a toast: unlike a file still
  // being written, these bytes will not become readable later.
  std::shared_ptr<UIImage> image = ImageForScreen(imageData);
  if (!image) return;
  present(FullScreen(std::make_shared<QuorvelImagePreviewViewController>(std::move(image))), true);
}

void ChatViewController::previewImageFile(const std::string& fileURL) {
  std::shared_ptr<UIImage> image = ImageForScreenWithContentsOfFile(fileURL);
  // Null also covers a file that exists but does not decode yet, so the toast asks for patience
  // instead of reporting an error.
  if (!image) {
    showToast("图片仍在准备中");
    return;
  }
  present(FullScreen(std::make_shared<QuorvelImagePreviewViewController>(std::move(image))), true);
}

void ChatViewController::previewVideo(const std::string& url) {
  present(FullScreen(std::make_shared<QuorvelVideoPreviewViewController>(url)), true);
}

void ChatViewController::shareFile(const std::string& fileURL, const std::string& name) {
  std::error_code error;
  // The overload taking an error code does not throw; a lookup that fails is treated like a file
  // that is not there.
  if (!std::filesystem::exists(fileURL, error) || error) {
    showToast("文件仍在下载中");
    return;
  }
  // The desktop's sheet is an action sheet over the screen: there is no
  // popover to anchor.
  // A received file lies under its cache name; it is offered under the one
  // its row shows.
  platform::sharing::ShareService::shared().shareFile(*this, fileURL, name, nullptr);
}

void ChatViewController::showMediaDownloadFailure() { showToast("媒体下载失败"); }

void ChatViewController::votePoll(const QuorvelDisplayMessage& message,
                                  const std::vector<int64_t>& optionIndexes,
                                  std::function<void(bool succeeded)> done) {
  // The caller still gets its answer, false, so whatever waits on the vote is released; no toast
  // is shown here.
  if (!message.poll) {
    if (done) done(false);
    return;
  }
  std::weak_ptr<ChatViewController> weak = weakSelf();
  store()->sendPollVote(message.poll->id, optionIndexes, conversation_,
                        [weak, done = std::move(done)](int64_t, bool failed) {
                          // Runs before the weak reference is tried, so the caller hears the
                          // outcome even when the screen has gone. Only the toast needs the
                          // screen.
                          if (done) done(!failed);
                          if (!failed) return;
                          if (auto screen = weak.lock()) screen->showToast("投票失败");
                        });
}

void ChatViewController::handleViewPollResults(const QuorvelDisplayMessage& message) {
  if (!message.poll) return;
  // Counts travel beside the poll, not inside it, and are matched to options by position.
  showPollResults(*this, message.poll->question, message.poll->options, message.pollVoteCounts);
}

void ChatViewController::openContactConversation(const std::string& userId) {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr) return;
  // Has the form of a type 0 conversation's id: "amy" becomes "0:amy", which a group "1:amy" does
  // not match. Keep the prefix in step with the conversationType set below.
  const std::string wanted = "0:" + userId;
  // A copy: popping changes the stack.
  const std::vector<std::shared_ptr<UIViewController>> stack = navigation->viewControllers();
  // Searches from the bottom of the stack up, this screen included, so the lowest match wins. A
  // card of the person already being talked to pops to the current screen and changes nothing.
  for (const std::shared_ptr<UIViewController>& shown : stack) {
    const auto* chat = dynamic_cast<const ChatViewController*>(shown.get());
    if (chat != nullptr && chat->conversation().id() == wanted) {
      navigation->popToViewController(shown, true);
      return;
    }
  }
  // Reached when no screen on the stack shows this conversation. Title and avatar are looked up by
  // user id, not taken from the card.
  QuorvelConversationItem item;
  item.conversationType = 0;
  item.targetId = userId;
  item.title = store()->displayNameForUser(userId);
  item.avatarURL = store()->nativeIM().userAvatarURL(userId);
  navigation->pushViewController(
      std::make_shared<ChatViewController>(store(), item, std::nullopt, screens_), true);
}

void ChatViewController::addContactFromCard(const std::string& userId) {
  // A match returns before anything is sent, so a known contact costs no request.
  for (const QuorvelContactItem& contact : store()->contacts.get()) {
    if (contact.userId == userId) {
      showToast("该用户已在联系人中");
      return;
    }
  }
  std::weak_ptr<ChatViewController> weak = weakSelf();
  store()->sendFriendRequest(
      userId, "通过联系人名片添加好友", [weak](QuorvelIMResult<QuorvelNothing> result) {
        // Once locked, the screen stays alive until the callback ends. If it is gone, the request
        // has still been sent; just its toast is dropped.
        auto screen = weak.lock();
        if (!screen) return;
        if (result.ok()) {
          screen->showToast("好友申请已发送");
          return;
        }
        // A failure may carry no error object; the local refusal code then stands in, so the toast
        // has a number to show.
        const int64_t code =
            result.error ? result.error->code : QuorvelNativeIMError::kLocalRefusal;
        screen->showToast("好友申请发送失败（" + std::to_string(code) + "）");
      });
}
