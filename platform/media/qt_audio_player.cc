// The player on Qt Multimedia's media player and the default sound output.
// The duration is read from the file by FFmpeg when the player is made, so
// it is known before playback starts and a file without sound makes no
// player.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <memory>

#include "platform/dispatch/global_queues.h"
#include "platform/media/audio_player.h"
#include "platform/media/files/media_file_facts.h"
#include "platform/media/media_backend.h"
#include "platform/media/media_module.h"

namespace platform::media {
namespace {

class QtAudioPlayer : public AudioPlayer, public std::enable_shared_from_this<QtAudioPlayer> {
 public:
  QtAudioPlayer(std::string path, double duration) : path_(std::move(path)), duration_(duration) {}

  const std::string& path() const override { return path_; }

  bool prepareToPlay() override {
    if (player_ != nullptr) return true;
    EnsureMediaBackend();
    if (QMediaDevices::audioOutputs().isEmpty()) return false;
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path_)));
    std::weak_ptr<QtAudioPlayer> weak = weak_from_this();
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged,
                     [weak](QMediaPlayer::MediaStatus status) {
                       if (status == QMediaPlayer::EndOfMedia) Finish(weak, true);
                     });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred,
                     [weak](QMediaPlayer::Error error, const QString&) {
                       if (error != QMediaPlayer::NoError) Finish(weak, false);
                     });
    return true;
  }

  bool play() override {
    if (!prepareToPlay() || player_->error() != QMediaPlayer::NoError) return false;
    player_->play();
    playing_ = true;
    return true;
  }
  void pause() override {
    if (player_ != nullptr) player_->pause();
    playing_ = false;
  }
  void stop() override {
    if (player_ != nullptr) player_->stop();
    playing_ = false;
  }
  bool isPlaying() const override { return playing_; }
  double duration() const override { return duration_; }
  double currentTime() const override {
    return player_ == nullptr ? 0 : double(player_->position()) / 1000.0;
  }
  void setOnFinish(std::function<void(bool)> onFinish) override {
    on_finish_ = std::move(onFinish);
  }

 private:
  // Reported on a later turn of the main queue: the owner may let go of the
  // player in its handler.
  static void Finish(const std::weak_ptr<QtAudioPlayer>& weak, bool successfully) {
    dispatch::MainQueue().Async([weak, successfully] {
      auto self = weak.lock();
      if (self == nullptr || !self->playing_) return;
      self->playing_ = false;
      if (self->on_finish_) self->on_finish_(successfully);
    });
  }

  std::string path_;
  double duration_;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
  std::function<void(bool)> on_finish_;
  bool playing_ = false;
};

}  // namespace

std::shared_ptr<AudioPlayer> MakeQtAudioPlayer(const std::string& path) {
  const std::optional<MediaFileFacts> facts = ReadMediaFileFacts(path);
  if (!facts || !facts->hasAudio) return nullptr;
  return std::make_shared<QtAudioPlayer>(path, facts->duration);
}

}  // namespace platform::media
