// Voice messages on the conversation screen: recording from the send button
// (a tap starts a recording the bar pauses, resumes, cancels or sends;
// holding the button records until the release sends it) and playing the
// voices in the list, one at a time.
#include <chrono>
#include <cmath>
#include <filesystem>

#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Model/QuorvelUtilities.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/whitespace.h"
#include "platform/media/audio_session.h"
#include "platform/uikit/long_press_gesture_recognizer.h"

using namespace platform::uikit;
namespace media = platform::media;
using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

constexpr double kLongPressSeconds = 0.28;
// Shorter recordings are taken for a slip of the finger.
constexpr double kShortestVoiceSeconds = 0.5;

void RemoveRecordingFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Audio/<milliseconds since 1970>.m4a in the account's documents.
std::string NewRecordingPath() {
  const auto now = platform::dispatch::MainQueue().clock().WallNow().time_since_epoch();
  const int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return QuorvelUtilities::getDocumentPathWithComponent("Audio") + "/" + std::to_string(millis) +
         ".m4a";
}

}  // namespace

void ChatViewController::installVoiceControls() {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  auto longPress = std::make_shared<UILongPressGestureRecognizer>([weak](UIGestureRecognizer& g) {
    if (auto screen = weak.lock()) screen->handleSendButtonLongPress(g);
  });
  longPress->setMinimumPressDuration(kLongPressSeconds);
  // The button's own touch-up still comes; suppressNextSendButtonTap_ eats it.
  longPress->setCancelsTouchesInView(false);
  sendButton_->addGestureRecognizer(longPress);

  voiceRecordingView_->onCancel = [weak] {
    if (auto screen = weak.lock()) screen->finishVoiceRecording(true);
  };
  voiceRecordingView_->onTogglePause = [weak] {
    if (auto screen = weak.lock()) screen->toggleVoiceRecordingPause();
  };
  voiceRecordingView_->onSend = [weak] {
    if (auto screen = weak.lock()) screen->finishVoiceRecording(false);
  };

  QuorvelVoicePlayback::Hooks hooks;
  hooks.markPlayed = [weak](int64_t messageId) {
    auto screen = weak.lock();
    if (!screen) return;
    if (QuorvelIMServiceInterface* im = screen->store()->nativeIM().imService()) {
      im->setMediaMessagePlayed(messageId);
    }
  };
  hooks.showToast = [weak](const std::string& text) {
    if (auto screen = weak.lock()) screen->showToast(text);
  };
  voicePlayback_ = QuorvelVoicePlayback::create(std::move(hooks));
}

void ChatViewController::handleSendButtonLongPress(UIGestureRecognizer& recognizer) {
  if (!canPublishInConversation() || !TrimmingWhitespaceAndNewlines(textView_->text()).empty()) {
    return;
  }
  switch (recognizer.state()) {
    case UIGestureRecognizerState::began:
      if (audioRecorder_) return;
      isLongPressRecording_ = true;
      startVoiceRecording(false);
      if (!audioRecorder_) isLongPressRecording_ = false;
      return;
    case UIGestureRecognizerState::ended:
    case UIGestureRecognizerState::cancelled:
    case UIGestureRecognizerState::failed: {
      // The release of a long press is no tap, also when the press recorded
      // nothing (a permission answered while it was held): that touch-up
      // would start a recording by tap. It comes before anything queued
      // now, so a later tap is a tap again.
      suppressNextSendButtonTap_ = true;
      std::weak_ptr<ChatViewController> weak = weakSelf();
      platform::dispatch::MainQueue().Async([weak] {
        if (auto screen = weak.lock()) screen->suppressNextSendButtonTap_ = false;
      });
      if (!isLongPressRecording_) return;
      isLongPressRecording_ = false;
      finishVoiceRecording(recognizer.state() != UIGestureRecognizerState::ended);
      return;
    }
    default:
      return;
  }
}

void ChatViewController::startVoiceRecording(bool byTap) {
  view()->endEditing(true);
  mentionTokenRange_.reset();
  mentionPickerView_->setHidden(true);
  mentionPickerHeightConstraint_->setConstant(0);
  clearQuoteDraft();

  media::AudioSession& session = media::AudioSession::shared();
  switch (session.recordPermission()) {
    case media::RecordPermission::denied:
      // On the desktop a refusal is most often a machine without a sound
      // input, which no setting can change.
      showToast(session.hasSoundInput() ? "请在系统设置中允许麦克风权限" : kNoMicrophoneText);
      return;
    case media::RecordPermission::undetermined: {
      std::weak_ptr<ChatViewController> weak = weakSelf();
      session.requestRecordPermission([weak, byTap](bool granted) {
        auto screen = weak.lock();
        if (!screen) return;
        if (!granted) {
          screen->showToast("需要麦克风权限才能发送语音");
        } else if (!byTap) {
          screen->showToast("麦克风已授权，请再次长按录音");
        } else if (!screen->audioRecorder_) {
          // A second tap while asking would otherwise start a second
          // recorder over the first.
          screen->startVoiceRecording(true);
        }
      });
      return;
    }
    case media::RecordPermission::granted:
      break;
  }

  const std::string path = NewRecordingPath();
  std::shared_ptr<media::AudioRecorder> recorder;
  bool started =
      session.setCategory(media::AudioSessionCategory::record, media::AudioSessionMode::measurement,
                          media::kAudioSessionDuckOthers) &&
      session.setActive(true, false);
  if (started) {
    recorder = media::MakeAudioRecorder(
        path, media::AudioRecorderSettings{44100, 1, media::AudioQuality::high});
    if (recorder) {
      recorder->prepareToRecord();
      started = recorder->record();
    } else {
      started = false;
    }
  }
  if (!started) {
    // Nothing refers to what a failed start may have written.
    if (recorder) recorder->stop();
    RemoveRecordingFile(path);
    session.setActive(false, true);
    showToast("无法开始录音");
    return;
  }
  audioRecorder_ = std::move(recorder);
  isRecording_ = true;
  voiceRecordingPaused_ = false;
  voiceRecordingView_->update(false, 0);
  startVoiceRecordingTimer();
  updateComposerState();
}

void ChatViewController::startVoiceRecordingTimer() {
  namespace dispatch = platform::dispatch;
  if (recordingTimer_) recordingTimer_->Invalidate();
  std::weak_ptr<ChatViewController> weak = weakSelf();
  auto tick = [weak](dispatch::Timer& timer) {
    auto screen = weak.lock();
    // A scheduled timer keeps itself alive: it ends with the screen.
    if (!screen) return timer.Invalidate();
    screen->updateVoiceRecordingTimer();
  };
  recordingTimer_ =
      dispatch::Timer::Schedule(dispatch::MainQueue(), dispatch::Seconds(1.0), true, tick);
}

void ChatViewController::updateVoiceRecordingTimer() {
  if (!audioRecorder_) return;
  voiceRecordingView_->update(voiceRecordingPaused_, audioRecorder_->currentTime());
}

void ChatViewController::toggleVoiceRecordingPause() {
  if (!audioRecorder_) return;
  if (audioRecorder_->isRecording()) {
    audioRecorder_->pause();
    voiceRecordingPaused_ = true;
  } else if (audioRecorder_->record()) {
    voiceRecordingPaused_ = false;
  } else {
    showToast("无法继续录音");
  }
  voiceRecordingView_->update(voiceRecordingPaused_, audioRecorder_->currentTime());
}

void ChatViewController::finishVoiceRecording(bool cancel) {
  if (!audioRecorder_) {
    isLongPressRecording_ = false;
    return;
  }
  const double elapsed = audioRecorder_->currentTime();
  const int64_t duration = std::max<int64_t>(1, int64_t(std::ceil(elapsed)));
  const std::string path = audioRecorder_->path();
  if (recordingTimer_) recordingTimer_->Invalidate();
  recordingTimer_.reset();
  audioRecorder_->stop();
  audioRecorder_.reset();
  isRecording_ = false;
  voiceRecordingPaused_ = false;
  isLongPressRecording_ = false;
  media::AudioSession::shared().setActive(false, true);
  updateComposerState();

  if (cancel || elapsed < kShortestVoiceSeconds) {
    RemoveRecordingFile(path);
    return;
  }
  std::weak_ptr<ChatViewController> weak = weakSelf();
  // Over a working link the IM side keeps a failed send as a failed message
  // that points at this recording, and its retry sends the file again; only
  // a send refused before it got there leaves the file to nobody.
  const bool reachesIM = store()->connectionState.get() == "正常连接";
  store()->sendVoiceMessage(path, duration, conversation_,
                            [weak, path, reachesIM](int64_t, bool failed) {
                              if (!failed) return;
                              if (!reachesIM) RemoveRecordingFile(path);
                              if (auto screen = weak.lock()) screen->showToast("语音发送失败");
                            });
}

void ChatViewController::playVoiceMessage(const std::string& fileURL, int64_t messageId) {
  // Only a received voice is marked played, so an unknown message counts
  // as the user's own.
  bool isOutgoing = true;
  for (const QuorvelDisplayMessage& message : currentMessages()) {
    if (message.messageId != messageId) continue;
    isOutgoing =
        message.isOutgoing || message.contentKind.kind() != QuorvelMessageContentKind::Case::audio;
    break;
  }
  voicePlayback_->play(fileURL, isOutgoing, messageId);
}

std::optional<std::string> ChatViewController::playingAudioPath() const {
  return voicePlayback_ ? voicePlayback_->playingFile() : std::nullopt;
}

void ChatViewController::endVoiceOnDisappear() {
  finishVoiceRecording(true);
  suppressNextSendButtonTap_ = false;
  if (voicePlayback_) voicePlayback_->stop();
}
