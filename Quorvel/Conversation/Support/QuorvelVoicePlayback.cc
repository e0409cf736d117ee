/*
 * Plays one voice file at a time, keeping player_ and playing_file_ in step. play first stops what
 * is running, then sets up the session, prepares a player and starts it; a step that fails goes to
 * fail, which clears both members and shows the toast. The file is recorded only once playback has
 * started, and the finish callback clears it again.
 */
#include "Quorvel/Conversation/Support/QuorvelVoicePlayback.h"

#include <string_view>

#include "platform/media/audio_player.h"
#include "platform/media/audio_session.h"

namespace media = platform::media;

namespace {

constexpr char kCannotPlay[] = "无法播放语音";

std::string PathOf(const std::string& fileURL) {
  constexpr std::string_view kScheme = "file://";
  if (fileURL.compare(0, kScheme.size(), kScheme) == 0) return fileURL.substr(kScheme.size());
  return fileURL;
}

}  // namespace

std::shared_ptr<QuorvelVoicePlayback> QuorvelVoicePlayback::create(Hooks hooks) {
  return std::make_shared<QuorvelVoicePlayback>(std::move(hooks));
}

QuorvelVoicePlayback::~QuorvelVoicePlayback() {
  if (player_) player_->stop();
}

void QuorvelVoicePlayback::stop() {
  if (player_) player_->stop();
  player_.reset();
  playing_file_.reset();
}

void QuorvelVoicePlayback::fail() {
  stop();
  if (hooks_.showToast) hooks_.showToast(kCannotPlay);
}

void QuorvelVoicePlayback::play(const std::string& fileURL, bool isOutgoing, int64_t messageId) {
  // A matching file whose player is no longer playing falls through and starts afresh.
  if (playing_file_ == fileURL && player_ && player_->isPlaying()) {
    stop();
    return;
  }
  stop();
  media::AudioSession& session = media::AudioSession::shared();
  if (!session.setCategory(media::AudioSessionCategory::playback,
                           media::AudioSessionMode::spokenAudio, media::kAudioSessionNoOptions) ||
      !session.setActive(true, false)) {
    fail();
    return;
  }
  player_ = media::MakeAudioPlayer(PathOf(fileURL));
  if (!player_ || !player_->prepareToPlay()) {
    fail();
    return;
  }
  // The player keeps this callback and is itself held by this object, so both references are weak
  // to avoid a cycle.
  std::weak_ptr<QuorvelVoicePlayback> weak = weak_from_this();
  std::weak_ptr<media::AudioPlayer> weak_player = player_;
  player_->setOnFinish([weak, weak_player](bool) {
    auto self = weak.lock();
    // Only the end of the voice still playing clears it.
    if (!self || self->player_ != weak_player.lock()) return;
    self->player_.reset();
    self->playing_file_.reset();
  });
  if (!player_->play()) {
    fail();
    return;
  }
  playing_file_ = fileURL;
  // Runs last, so a hook that asks for playingFile already sees this voice.
  if (!isOutgoing && messageId > 0 && hooks_.markPlayed) hooks_.markPlayed(messageId);
}
