// The video player view: Qt Multimedia's player drawing into a video widget,
// under a bar with a play/pause button and a position slider.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "platform/media/media_backend.h"
#include "platform/media/media_module.h"
#include "platform/media/video_player_view.h"
#include "platform/uikit/native_host.h"

namespace platform::media {
namespace {

QUrl ToUrl(const std::string& url) {
  const QString text = QString::fromStdString(url);
  if (text.startsWith("http://", Qt::CaseInsensitive) ||
      text.startsWith("https://", Qt::CaseInsensitive) ||
      text.startsWith("file:", Qt::CaseInsensitive)) {
    return QUrl(text);
  }
  return QUrl::fromLocalFile(text);
}

QWidget* MakePlayerWidget(uikit::UIView* view) {
  EnsureMediaBackend();
  return new uikit::Hosted<QWidget>(view);
}

class QtVideoPlayerView : public VideoPlayerView {
 public:
  explicit QtVideoPlayerView(std::string url)
      : VideoPlayerView(uikit::ToNative(MakePlayerWidget(this))), url_(std::move(url)) {
    setBackgroundColor(uikit::UIColor::black());
    QWidget* host = ToQWidget(nativeWidget());
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* video = new QVideoWidget(host);
    video->setAspectRatioMode(Qt::KeepAspectRatio);
    layout->addWidget(video, 1);
    auto* bar = new QWidget(host);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    button_ = new QToolButton(bar);
    button_->setText("▶");
    button_->setAccessibleName("播放");
    slider_ = new QSlider(Qt::Horizontal, bar);
    row->addWidget(button_);
    row->addWidget(slider_, 1);
    layout->addWidget(bar);

    player_ = new QMediaPlayer(host);
    if (!QMediaDevices::audioOutputs().isEmpty()) player_->setAudioOutput(new QAudioOutput(host));
    player_->setVideoOutput(video);
    player_->setSource(ToUrl(url_));
    QObject::connect(button_, &QToolButton::clicked, host, [this] {
      if (isPlaying()) {
        pause();
      } else {
        play();
      }
    });
    QObject::connect(player_, &QMediaPlayer::durationChanged, slider_,
                     [this](qint64 ms) { slider_->setRange(0, int(ms)); });
    QObject::connect(player_, &QMediaPlayer::positionChanged, slider_, [this](qint64 ms) {
      if (!slider_->isSliderDown()) slider_->setValue(int(ms));
    });
    QObject::connect(slider_, &QSlider::sliderMoved, player_,
                     [this](int ms) { player_->setPosition(ms); });
    QObject::connect(player_, &QMediaPlayer::playbackStateChanged, button_,
                     [this](QMediaPlayer::PlaybackState state) {
                       const bool playing = state == QMediaPlayer::PlayingState;
                       button_->setText(playing ? "❚❚" : "▶");
                       button_->setAccessibleName(playing ? "暂停" : "播放");
                     });
  }

  const std::string& url() const override { return url_; }
  void play() override { player_->play(); }
  void pause() override { player_->pause(); }
  bool isPlaying() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }

 private:
  std::string url_;
  QMediaPlayer* player_;
  QToolButton* button_;
  QSlider* slider_;
};

}  // namespace

std::shared_ptr<VideoPlayerView> MakeQtVideoPlayerView(const std::string& url) {
  return std::make_shared<QtVideoPlayerView>(url);
}

}  // namespace platform::media
