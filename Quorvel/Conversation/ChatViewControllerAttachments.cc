// The conversation screen's attachments: the three panels under the composer
// (attachment panel, emoji and sticker pickers) and what each action of the
// attachment panel sends, from the pick through the store's send to the
// toast that tells how it went. Picked files are read off the main thread;
// every result comes back to the main queue through a weak reference.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Conversation/Support/QuorvelPickerSheets.h"
#include "Quorvel/Conversation/Support/QuorvelPollComposerViewController.h"
#include "Quorvel/Conversation/Support/QuorvelScheduleComposerViewController.h"
#include "Quorvel/MessageViews/MessageViewsScreens.h"
#include "Quorvel/Model/QuorvelUtilities.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/app_folders.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/image_codec.h"
#include "platform/media/aac_file_writer.h"
#include "platform/media/movie_file_writer.h"
#include "platform/pickers/pickers.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;
using platform::pickers::ContentType;
using platform::pickers::PickedItem;
using platform::pickers::PickerError;
using platform::pickers::PickerErrorCode;
using platform::pickers::Pickers;
using Action = QuorvelAttachmentPanelView::Action;

namespace {

// A file refused for its size: nothing is sent, and the toast is all the
// person sees of it once the file dialog has closed.
constexpr double kRefusalToastSeconds = 4;
// Sent as the whole content of the fixture file by sendUITestFile, which passes it straight to the
// store without touching the disk.
constexpr char kUITestFileText[] = "Quorvel native file upload fixture";
constexpr char kUITestFileName[] = "quorvel-ui-test.txt";
constexpr double kUITestImageQuality = 0.82;
constexpr int kUITestAudioSampleRate = 44100;
constexpr int kUITestAudioBitRate = 64000;
// The two pictures that writeUITestVideo appends at 0.0 and 0.5 seconds match the two frames a
// second announced here. UITestVideoPicture also counts on this size, because its card is given in
// fixed pixels.
constexpr platform::media::MovieSettings kUITestVideo{
    .width = 160, .height = 120, .averageBitRate = 250000, .expectedFrameRate = 2};

// Reading picked files and encoding the test movie and audio run here. Blocks on this queue carry
// the screen as a weak reference and hop to the main queue before they lock it.
platform::dispatch::Queue& UserInitiatedQueue() {
  return platform::dispatch::GlobalQueue(platform::dispatch::QualityOfService::kUserInitiated);
}

// The name after the last separator, so "a/b/clip.mov" gives "clip.mov". A path that ends in a
// separator gives an empty string.
std::string LastPathComponent(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The error_code overload does not throw, and a file that is already gone is no error. Failure
// paths can therefore call this without knowing whether the file was ever created.
void RemoveFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// |rgb| over |pixel| at |alpha|, as a bitmap context draws a translucent fill.
// The three channels are in the pixel's own order (RGB or BGR).
void Blend(uint8_t* pixel, const uint8_t (&rgb)[3], double alpha) {
  for (int i = 0; i < 3; ++i) {
    // White at 0.92 over a channel of 13 gives 255 * 0.92 + 13 * 0.08 = 235.64, stored as 236. An
    // alpha of 1 replaces the old value altogether.
    pixel[i] = uint8_t(std::lround(rgb[i] * alpha + pixel[i] * (1 - alpha)));
  }
  // The result is opaque whatever the alpha was, because the translucency has already been mixed
  // into the three channels.
  pixel[3] = 255;
}

// One picture of the UI-test video as BGRA rows: the ground in |bgr|, a
// near-white card inset by 24 pixels.
std::vector<uint8_t> UITestVideoPicture(const uint8_t (&bgr)[3]) {
  const int width = kUITestVideo.width;
  const int height = kUITestVideo.height;
  // Rows are packed with no padding: 160 * 4 = 640 bytes a row and 76800 in all. writeUITestVideo
  // passes the same row length to the writer, so the two must change together.
  std::vector<uint8_t> bgra(size_t(width) * height * 4);
  const uint8_t white[3] = {255, 255, 255};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &bgra[(size_t(y) * width + x) * 4];
      Blend(pixel, bgr, 1);
      // The card covers x from 24 to 135 and y from 24 to 95, which leaves 24 pixels on each side
      // of a 160 by 120 picture. The numbers do not follow kUITestVideo, so a new size there needs
      // new ones here.
      if (x >= 24 && x < 24 + 112 && y >= 24 && y < 24 + 72) Blend(pixel, white, 0.92);
    }
  }
  return bgra;
}

}  // namespace

// Panels ---------------------------------------------------------------------

void ChatViewController::applyComposerPanel(ComposerPanel panel, bool keepViewsVisible) {
  // At most one flag is true after this, and all the constraints, heights and hidden states below
  // are derived from the three flags. This method changes constraint values without laying
  // anything out, so the caller must relayout. With keepViewsVisible the closing panels stay
  // unhidden for the animation, and animateComposerPanels must follow to hide them at its end.
  isAttachmentPanelVisible_ = panel == ComposerPanel::attachment;
  isEmojiPickerVisible_ = panel == ComposerPanel::emoji;
  isStickerPickerVisible_ = panel == ComposerPanel::sticker;
  // The one that goes off first, so that two bottoms never hold at once.
  const Constraint bottoms[] = {composerInputBottomToAttachmentConstraint_,
                                composerInputBottomToEmojiConstraint_,
                                composerInputBottomToStickerConstraint_};
  // With no panel open the composer still hangs on the attachment panel, whose height is then 0.
  // None gives {true, false, false} and emoji gives {false, true, false}, so exactly one bottom
  // holds in each case.
  const bool active[] = {!isEmojiPickerVisible_ && !isStickerPickerVisible_, isEmojiPickerVisible_,
                         isStickerPickerVisible_};
  for (size_t i = 0; i < 3; ++i) {
    if (!active[i]) bottoms[i]->setActive(false);
  }
  for (size_t i = 0; i < 3; ++i) {
    if (active[i]) bottoms[i]->setActive(true);
  }
  // The open height follows from the number of listed actions, so adding an action to the panel
  // needs no change here. A closed panel is folded to 0, which is what brings the composer back
  // down.
  attachmentPanelHeightConstraint_->setConstant(
      isAttachmentPanelVisible_ ? QuorvelAttachmentPanelView::heightForActionCount(
                                      QuorvelAttachmentPanelView::listedActions().size())
                                : 0);
  emojiPickerHeightConstraint_->setConstant(
      isEmojiPickerVisible_ ? emojiPickerView_->preferredHeight : 0);
  stickerPickerHeightConstraint_->setConstant(
      isStickerPickerVisible_ ? stickerPickerView_->preferredHeight : 0);
  attachmentPanelView_->setHidden(!isAttachmentPanelVisible_ && !keepViewsVisible);
  emojiPickerView_->setHidden(!isEmojiPickerVisible_ && !keepViewsVisible);
  stickerPickerView_->setHidden(!isStickerPickerVisible_ && !keepViewsVisible);
}

// Expects applyComposerPanel to have set the new constraints already; the animation block merely
// lays them out. The completion passed in is dropped without a call if the screen is gone by the
// end, so nothing that must happen can depend on it.
void ChatViewController::animateComposerPanels(std::function<void()> completion) {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  UIView::animate(
      kComposerPanelAnimationSeconds, 0, UIViewAnimationOptions::beginFromCurrentState,
      [weak] {
        if (auto screen = weak.lock()) screen->relayoutComposer();
      },
      [weak, completion = std::move(completion)](bool) {
        auto screen = weak.lock();
        if (!screen) return;
        // The flags are read when the animation ends, not when it began. If a panel is closed and
        // opened again before the first animation is over, the late completion finds its flag true
        // and leaves it showing.
        screen->attachmentPanelView_->setHidden(!screen->isAttachmentPanelVisible_);
        screen->emojiPickerView_->setHidden(!screen->isEmojiPickerVisible_);
        screen->stickerPickerView_->setHidden(!screen->isStickerPickerVisible_);
        if (completion) completion();
      });
}

void ChatViewController::toggleAttachmentPanel() {
  // The three mention steps belong together: the token being completed is forgotten, its list is
  // hidden and the list's height is folded. Leaving out the height would keep an empty gap in the
  // layout.
  mentionTokenRange_.reset();
  mentionPickerView_->setHidden(true);
  mentionPickerHeightConstraint_->setConstant(0);
  ComposerPanel next = ComposerPanel::none;
  // Just the attachment flag is tested, so a tap while the emoji or sticker picker is open
  // switches to the attachment panel instead of closing everything. The keyboard is put away on
  // opening; closing the panel does not bring it back.
  if (!isAttachmentPanelVisible_) {
    view()->endEditing(true);
    next = ComposerPanel::attachment;
  }
  applyComposerPanel(next, true);
  animateComposerPanels(nullptr);
}

// Animated, the views stay unhidden while they fold and the completion runs later, provided the
// screen still exists. Without animation, the views are hidden, the layout is done and the
// completion has run by the time this returns.
void ChatViewController::hideComposerPanels(bool animated, std::function<void()> completion) {
  applyComposerPanel(ComposerPanel::none, animated);
  if (animated) {
    animateComposerPanels(std::move(completion));
    return;
  }
  UIView::performWithoutAnimation([this] { relayoutComposer(); });
  if (completion) completion();
}

// applyComposerPanel leaves at most one flag set, so the order of these tests does not affect the
// answer.
ChatViewController::ComposerPanel ChatViewController::shownComposerPanel() const {
  if (isAttachmentPanelVisible_) return ComposerPanel::attachment;
  if (isEmojiPickerVisible_) return ComposerPanel::emoji;
  if (isStickerPickerVisible_) return ComposerPanel::sticker;
  return ComposerPanel::none;
}

// This and the two getters below return the constraint's target, not the height on screen. During
// an opening animation they already give the final value, and 0 as soon as a close has begun.
double ChatViewController::attachmentPanelHeight() const {
  return attachmentPanelHeightConstraint_->constant();
}

double ChatViewController::emojiPickerHeight() const {
  return emojiPickerHeightConstraint_->constant();
}

double ChatViewController::stickerPickerHeight() const {
  return stickerPickerHeightConstraint_->constant();
}

// Actions --------------------------------------------------------------------

void ChatViewController::handleAttachmentAction(Action action) {
  // These two replace the attachment panel with another one and send nothing, so they return
  // before the panels are closed below. As the views are not kept visible, the old panel
  // disappears at once while the composer glides to its new place, and the animation needs no
  // completion to tidy up.
  if (action == Action::emoji || action == Action::sticker) {
    mentionTokenRange_.reset();
    mentionPickerView_->setHidden(true);
    mentionPickerHeightConstraint_->setConstant(0);
    view()->endEditing(true);
    applyComposerPanel(action == Action::emoji ? ComposerPanel::emoji : ComposerPanel::sticker,
                       false);
    std::weak_ptr<ChatViewController> weak = weakSelf();
    UIView::animate(kComposerPanelAnimationSeconds, 0,
                    UIViewAnimationOptions::beginFromCurrentState, [weak] {
                      if (auto screen = weak.lock()) screen->relayoutComposer();
                    });
    return;
  }
  // The panel's unavailable buttons never deliver these.
  if (action == Action::keep || action == Action::splitBill || action == Action::gift) return;
  // Closed without animation so that the panel is folded and laid out before a picker or sheet is
  // presented over the conversation.
  hideComposerPanels(false);

  std::weak_ptr<ChatViewController> weak = weakSelf();
  switch (action) {
    case Action::camera:
      return presentCameraPicker();
    case Action::image:
      return presentPhotoPicker(MediaPickerKind::image);
    case Action::video:
      return presentPhotoPicker(MediaPickerKind::video);
    case Action::file:
      return presentDocumentPicker();
    case Action::contact:
      present(
          makeContactPickerSheet(store(),
                                 [weak](const QuorvelContactItem& contact) {
                                   // The sheet can outlive the screen, so the lock is taken when a
                                   // contact is picked rather than when the sheet is made.
                                   auto screen = weak.lock();
                                   if (!screen) return;
                                   screen->store()->sendCardMessage(
                                       contact, screen->conversation_,
                                       screen->toastingCompletion("名片发送失败", "名片已发送"));
                                 }),
          true);
      return;
    case Action::location: {
      // Title and snapshot may each be missing, and sendPickedLocation copes with both. It also
      // dismisses this sheet, so the callback needs no dismissal of its own.
      auto sheet = makeLocationPickerSheet([weak](const std::optional<std::string>& title,
                                                  const std::optional<std::string>& snapshot,
                                                  double latitude, double longitude) {
        if (auto screen = weak.lock()) {
          screen->sendPickedLocation(title, snapshot, latitude, longitude);
        }
      });
      sheet->setModalPresentationStyle(UIModalPresentationStyle::pageSheet);
      present(sheet, true);
      return;
    }
    case Action::polling: {
      auto composer = std::make_shared<QuorvelPollComposerViewController>();
      composer->onCreate = [weak](const QuorvelPoll& poll) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->store()->sendPollMessage(poll, screen->conversation_,
                                         screen->toastingCompletion("投票发送失败"));
      };
      present(QuorvelPickerSheet(composer), true);
      return;
    }
    case Action::schedule: {
      auto composer = std::make_shared<QuorvelScheduleComposerViewController>();
      composer->onCreate = [weak](const QuorvelSchedule& schedule) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->store()->sendScheduleMessage(schedule, screen->conversation_,
                                             screen->toastingCompletion("日程发送失败"));
      };
      present(QuorvelPickerSheet(composer), true);
      return;
    }
    case Action::uiTestImage:
      return sendUITestImage();
    case Action::uiTestFile:
      return sendUITestFile();
    case Action::uiTestAudio:
      return sendUITestAudio();
    case Action::uiTestVideo:
      return sendUITestVideo();
    // These cases have already returned above. They are listed in place of a default so that a
    // compiler that checks enum switches can point out an action added later without a case.
    case Action::emoji:
    case Action::sticker:
    case Action::keep:
    case Action::splitBill:
    case Action::gift:
      return;
  }
}

QuorvelIMCompletion ChatViewController::toastingCompletion(std::string failureText,
                                                           std::string successText) {
  // The returned completion may be called on whichever thread the store uses, since it touches the
  // screen only after the hop to the main queue. It may also outlive the screen, in which case the
  // result passes without a toast. The numeric code is ignored; the failed flag alone picks the
  // text.
  std::weak_ptr<ChatViewController> weak = weakSelf();
  return [weak, failureText = std::move(failureText), successText = std::move(successText)](
             int64_t, bool failed) {
    // The texts are copied, not moved, into the inner block, because the outer closure is const
    // and must stay usable if it is called again.
    platform::dispatch::MainQueue().Async([weak, failed, failureText, successText] {
      auto screen = weak.lock();
      if (!screen) return;
      if (failed) {
        // A failure shows its text whatever it is, while a success speaks up only when it was
        // given one. An empty success text keeps a successful send silent.
        screen->showToast(failureText);
      } else if (!successText.empty()) {
        screen->showToast(successText);
      }
    });
  };
}

void ChatViewController::sendSticker(const std::string& sticker) {
  // The right to publish is checked before the panels are closed, so a refused sticker leaves the
  // picker open under the toast.
  if (!canPublishInConversation()) {
    showToast("仅频道所有者可以发布消息");
    return;
  }
  hideComposerPanels(false);
  store()->sendStickerMessage(sticker, conversation_, toastingCompletion("贴纸发送失败"));
}

void ChatViewController::sendPickedLocation(const std::optional<std::string>& title,
                                            const std::optional<std::string>& snapshotJPEG,
                                            double latitude, double longitude) {
  dismiss(true);
  // A location without a snapshot is still sent, with a null picture, and a missing title becomes
  // an empty one. The snapshot is decoded at the screen's scale so that its pixels map to points
  // as they do on this display.
  std::shared_ptr<UIImage> picture;
  if (snapshotJPEG) picture = ImageWithData(*snapshotJPEG, UIScreen::main().scale());
  store()->sendLocationMessage(title.value_or(""), picture, latitude, longitude, conversation_,
                               toastingCompletion("位置发送失败"));
}

// Camera, photos and documents -----------------------------------------------

void ChatViewController::presentCameraPicker() {
  Pickers& pickers = Pickers::shared();
  // Checked first, so that a device without a camera gets an explanation and no picker is
  // presented.
  if (!pickers.isCameraAvailable()) {
    showToast("当前设备无法使用相机");
    return;
  }
  std::weak_ptr<ChatViewController> weak = weakSelf();
  pickers.presentCamera(*this, [weak](std::shared_ptr<UIImage> photo) {
    if (auto screen = weak.lock()) screen->handleCameraResult(photo);
  });
}

void ChatViewController::handleCameraResult(const std::shared_ptr<UIImage>& photo) {
  // The camera hands over the photo taken or nothing; nothing is a cancel.
  if (!photo) return;
  store()->sendImageMessage(photo, conversation_, toastingCompletion("图片发送失败"));
}

void ChatViewController::presentPhotoPicker(MediaPickerKind kind) {
  platform::pickers::PhotoPickerConfiguration configuration;
  configuration.filter = kind == MediaPickerKind::image ? platform::pickers::PhotoFilter::images
                                                        : platform::pickers::PhotoFilter::videos;
  configuration.selectionLimit = 1;
  // The picker's result does not say which kind was asked for, so it is remembered here and must
  // be set before the picker is presented. handlePhotoPickerResult takes it back.
  mediaPickerKind_ = kind;
  std::weak_ptr<ChatViewController> weak = weakSelf();
  Pickers::shared().presentPhotoPicker(*this, configuration, [weak](std::vector<PickedItem> items) {
    if (auto screen = weak.lock()) screen->handlePhotoPickerResult(items);
  });
}

std::string ChatViewController::videoCopyPath(const std::string& pickedPath,
                                              int64_t copiedAtMillis) {
  // The time in front keeps two picks of the same file apart: "clip.mov" copied at 1500 becomes
  // "1500-clip.mov" in the Videos folder. The same name in the same millisecond gives the same
  // path, and the copy then overwrites the earlier file.
  const std::string folder = QuorvelUtilities::getDocumentPathWithComponent("Videos");
  return folder + "/" + std::to_string(copiedAtMillis) + "-" + LastPathComponent(pickedPath);
}

void ChatViewController::handlePhotoPickerResult(const std::vector<PickedItem>& items) {
  // Taking the kind also clears it, even when the pick was cancelled and the list is empty. A
  // result that arrives without a picker having been presented since the last one finds no kind
  // and does nothing.
  const std::optional<MediaPickerKind> kind = std::exchange(mediaPickerKind_, std::nullopt);
  if (items.empty() || !kind) return;
  const PickedItem& item = items.front();
  std::weak_ptr<ChatViewController> weak = weakSelf();

  if (*kind == MediaPickerKind::video) {
    if (!item.hasItemConformingTo(ContentType::movie)) {
      showToast("无法读取视频");
      return;
    }
    const auto wall = platform::dispatch::MainQueue().clock().WallNow().time_since_epoch();
    const int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
    // Named here: the account's folder is looked up on the main thread.
    const std::string target = videoCopyPath(item.path(), millis);
    item.loadFileRepresentation(ContentType::movie, [weak, target](std::optional<std::string> path,
                                                                   std::optional<PickerError>) {
      // Copied here, on the loading queue: the picked file is the person's.
      std::optional<std::string> copy;
      if (path) {
        std::error_code error;
        // The error_code form reports failure without throwing on the loading queue. A copy that
        // fails partway may leave a piece of the file behind, so the target is removed and the
        // copy stays empty.
        if (std::filesystem::copy_file(*path, target,
                                       std::filesystem::copy_options::overwrite_existing, error)) {
          copy = target;
        } else {
          RemoveFile(target);
        }
      }
      platform::dispatch::MainQueue().Async([weak, copy] {
        auto screen = weak.lock();
        if (!screen) return;
        // An empty copy stands for both failures, no file from the picker and a copy that went
        // wrong, so one toast covers them.
        if (!copy) return screen->showToast("无法读取视频");
        // The copy stays in the account's folder whatever the send gives.
        screen->store()->sendVideoMessage(*copy, screen->conversation_,
                                          screen->toastingCompletion("视频发送失败"));
      });
    });
    return;
  }

  if (!item.hasItemConformingTo(ContentType::image)) {
    showToast("无法读取图片");
    return;
  }
  item.loadDataRepresentation(ContentType::image, [weak](std::optional<std::string> data,
                                                         std::optional<PickerError> error) {
    // A file that is no picture is told once, in words, before any send
    // could fail on it with a code.
    const bool readable = data && !error && ImageForScreen(*data) != nullptr;
    // The bytes are moved into the block, so readable has to be worked out before this line. When
    // it is true the data is known to be there, which makes the dereference in the send valid.
    platform::dispatch::MainQueue().Async([weak, data = std::move(data), readable] {
      auto screen = weak.lock();
      if (!screen) return;
      if (!readable) return screen->showToast("图片读取失败");
      screen->store()->sendImageData(*data, screen->conversation_,
                                     screen->toastingCompletion("图片发送失败"));
    });
  });
}

void ChatViewController::presentDocumentPicker() {
  platform::pickers::DocumentPickerConfiguration configuration;
  // Any kind of file may be chosen, and a single one at that, which is why the result handler
  // looks at the first path alone.
  configuration.types = {ContentType::item};
  configuration.asCopy = true;
  configuration.allowsMultipleSelection = false;
  std::weak_ptr<ChatViewController> weak = weakSelf();
  Pickers::shared().presentDocumentPicker(*this, configuration,
                                          [weak](std::vector<std::string> paths) {
                                            if (auto screen = weak.lock()) {
                                              screen->handleDocumentPickerResult(paths);
                                            }
                                          });
}

void ChatViewController::handleDocumentPickerResult(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Path and name are copied out of the list, because the block below runs after the caller's
  // vector may be gone.
  const std::string path = paths.front();
  const std::string fileName = LastPathComponent(path);
  std::weak_ptr<ChatViewController> weak = weakSelf();
  UserInitiatedQueue().Async([weak, path, fileName] {
    // A file over the limit is refused by its size before any of it is read.
    PickerError error;
    std::optional<std::string> data = platform::pickers::ReadPickedFile(path, &error);
    platform::dispatch::MainQueue().Async([weak, fileName, data = std::move(data), error] {
      auto screen = weak.lock();
      if (!screen) return;
      // The error is looked at only when there is no data. An oversized file gets its own message
      // for four seconds; every other failure to read falls through to the general toast.
      if (!data && error.code == PickerErrorCode::tooLarge) {
        screen->showToast(platform::pickers::kPickedFileTooLargeMessage, kRefusalToastSeconds);
        return;
      }
      if (!data) return screen->showToast("文件读取失败");
      screen->store()->sendFileMessage(*data, fileName, screen->conversation_,
                                       screen->toastingCompletion("文件发送失败", "文件已发送"));
    });
  });
}

// UI-test media --------------------------------------------------------------

std::optional<std::string> ChatViewController::uiTestImageJPEG(double scale) {
  // Written as a negation so that NaN, which fails every comparison, is replaced by 1 along with
  // zero and negative scales.
  if (!(scale > 0)) scale = 1;
  // At a scale of 2 the bitmap is 480 by 320 pixels, and the card runs from (56, 56) up to but not
  // including (424, 264). That is 28 points in from each edge of a picture of 240 by 160 points.
  const int width = int(std::lround(240 * scale));
  const int height = int(std::lround(160 * scale));
  auto bitmap = std::make_shared<CGImage>(width, height);
  const uint8_t blue[3] = {13, 110, 253};
  const uint8_t white[3] = {255, 255, 255};
  const int left = int(std::lround(28 * scale));
  const int top = int(std::lround(28 * scale));
  const int right = int(std::lround((28 + 184) * scale));
  const int bottom = int(std::lround((28 + 104) * scale));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = bitmap->pixel(x, y);
      // The ground has to be laid first, since the translucent card is mixed with whatever the
      // pixel already holds.
      Blend(pixel, blue, 1);
      if (x >= left && x < right && y >= top && y < bottom) Blend(pixel, white, 0.92);
    }
  }
  // Handing over the scale keeps the image at 240 by 160 points however many pixels were drawn.
  std::shared_ptr<UIImage> image = UIImage::imageWithCGImage(bitmap, scale);
  if (!image) return std::nullopt;
  return UIImageJPEGRepresentation(*image, kUITestImageQuality);
}

void ChatViewController::sendUITestImage() {
  // Drawn and encoded on the calling thread, unlike the test movie and audio. A picture that could
  // not be made gives the same toast as a failed send.
  std::optional<std::string> jpeg = uiTestImageJPEG(UIScreen::main().scale());
  if (!jpeg) {
    showToast("图片发送失败");
    return;
  }
  store()->sendImageData(*jpeg, conversation_, toastingCompletion("图片发送失败"));
}

void ChatViewController::sendUITestFile() {
  store()->sendFileMessage(kUITestFileText, kUITestFileName, conversation_,
                           toastingCompletion("文件发送失败"));
}

bool ChatViewController::writeUITestVideo(const std::string& path) {
  auto writer = platform::media::MovieFileWriter::Create(path, kUITestVideo);
  if (!writer) return false;
  // The same blue as the test image's ground, with its channels reversed because the movie takes
  // BGRA rows.
  const uint8_t first[3] = {253, 110, 13};  // blue, green, red
  const uint8_t second[3] = {233, 165, 14};
  const size_t bytesPerRow = size_t(kUITestVideo.width) * 4;
  // The writer takes every picture at once, so there is never a wait for it
  // to be ready; letting it go unfinished removes the file.
  return writer->append(UITestVideoPicture(first).data(), bytesPerRow, 0.0) &&
         writer->append(UITestVideoPicture(second).data(), bytesPerRow, 0.5) && writer->finish();
}

void ChatViewController::sendUITestVideo() {
  // The fresh UUID gives each run its own file, so two sends in flight cannot overwrite or remove
  // each other's movie.
  const std::string path = platform::foundation::TemporaryDirectory() + "/quorvel-ui-test-" +
                           platform::foundation::NewUuidString() + ".mov";
  std::weak_ptr<ChatViewController> weak = weakSelf();
  UserInitiatedQueue().Async([weak, path] {
    const bool made = writeUITestVideo(path);
    platform::dispatch::MainQueue().Async([weak, path, made] {
      auto screen = weak.lock();
      // The file is removed here even when the screen has gone, since no send will follow to clean
      // it up. The toast needs the screen, the removal does not.
      if (!screen || !made) {
        RemoveFile(path);
        if (screen) screen->showToast("视频生成失败");
        return;
      }
      // The same send as a picked video's; the movie goes once it is over.
      QuorvelIMCompletion toast = screen->toastingCompletion("视频发送失败");
      screen->store()->sendVideoMessage(path, screen->conversation_,
                                        [path, toast](int64_t code, bool failed) {
                                          // The closure owns the path and not the screen, so the
                                          // movie is deleted after a success or a failure even if
                                          // the conversation was closed meanwhile. Removing it any
                                          // earlier could take the file away from a send still
                                          // reading it.
                                          RemoveFile(path);
                                          toast(code, failed);
                                        });
    });
  });
}

void ChatViewController::sendUITestAudio() {
  const std::string path = platform::foundation::TemporaryDirectory() + "/quorvel-ui-test-" +
                           platform::foundation::NewUuidString() + ".m4a";
  std::weak_ptr<ChatViewController> weak = weakSelf();
  UserInitiatedQueue().Async([weak, path] {
    std::error_code ignored;
    // Makes sure the temporary folder exists before the writer opens a file in it. The error is
    // ignored because made stays false when no writer can be created.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    bool made = false;
    if (auto writer = platform::media::AacFileWriter::Create(path, kUITestAudioSampleRate, 1,
                                                             kUITestAudioBitRate)) {
      // One second of silence.
      const std::vector<int16_t> silence(kUITestAudioSampleRate, 0);
      // The recording counts as made only if finish succeeds too. The writer goes out of scope
      // right after, before the main queue is told about the file.
      made = writer->write(silence.data(), silence.size()) && writer->finish();
    }
    platform::dispatch::MainQueue().Async([weak, path, made] {
      auto screen = weak.lock();
      if (!screen || !made) {
        RemoveFile(path);
        if (screen) screen->showToast("音频生成失败");
        return;
      }
      QuorvelIMCompletion toast = screen->toastingCompletion("音频发送失败");
      screen->store()->sendVoiceMessage(path, 1, screen->conversation_,
                                        [path, toast](int64_t code, bool failed) {
                                          // As with the test movie, the recording is deleted once
                                          // the send reports back, and the toast then follows on
                                          // the main queue.
                                          RemoveFile(path);
                                          toast(code, failed);
                                        });
    });
  });
}
