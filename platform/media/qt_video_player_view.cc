// The video player view: Qt Multimedia's player drawing its frames into a
// plain widget, under a bar with a play/pause button and a position slider.
// The toolkit's video widget is a window of its own, above every view drawn
// over it: the screen's close button would vanish under the picture.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QImage>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/media/files/media_file_facts.h"
#include "platform/media/media_backend.h"
#include "platform/media/media_module.h"
#include "platform/media/video_player_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/native_host.h"

namespace platform::media {
namespace {

// A file whose pictures are larger than this is not played: a small file
// (a picture, named as a video) may stand for frames of gigabytes. An 8K
// video fits.
constexpr int kMaxPlayedSide = 8192;
// Needed beside the side limit: 8192x8192 passes that one but has 67,108,864 pixels, over the
// 35,389,440 allowed here. 7680x4320 has 33,177,600 and passes, upright or lying.
constexpr int64_t kMaxPlayedPixels = int64_t{8192} * 4320;

bool IsRemote(const std::string& url) {
  const QString text = QString::fromStdString(url);
  return text.startsWith("http://", Qt::CaseInsensitive) ||
         text.startsWith("https://", Qt::CaseInsensitive);
}

// Whether a local file holds a video of a size that may be played; addresses
// are left to the player, which reports what it cannot play.
bool MayPlay(const std::string& url) {
  if (IsRemote(url)) return true;
  std::string path = url;
  // The facts are read by path, so a file address is turned into one first, which also decodes
  // escapes such as %20.
  if (QString::fromStdString(url).startsWith("file:", Qt::CaseInsensitive)) {
    path = QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
  }
  const std::optional<MediaFileFacts> facts = ReadMediaFileFacts(path);
  if (!facts || !facts->hasVideo) return false;
  const int w = facts->width, h = facts->height;
  return w > 0 && h > 0 && w <= kMaxPlayedSide && h <= kMaxPlayedSide &&
         int64_t{w} * h <= kMaxPlayedPixels;
}

// Draws the sink's latest frame letter-boxed on black.
class VideoSurface : public QWidget {
 public:
  explicit VideoSurface(QWidget* parent) : QWidget(parent), sink_(new QVideoSink(this)) {
    // Qt no longer clears the widget before painting, so paintEvent() has to fill all of it, the
    // bars beside the picture included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      // The image is kept so that the widget can be repainted without a new frame, as when it is
      // resized while paused.
      frame_ = frame.toImage();
      update();
    });
  }
  QVideoSink* sink() const { return sink_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull()) return;
    // A 1920x1080 frame in a 400x400 widget becomes 400x225 and starts 87 pixels from the top.
    QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
  }

 private:
  QVideoSink* sink_;
  QImage frame_;
};

// Text without one of these three prefixes is taken as a plain path. fromLocalFile keeps
// characters such as # and ? as part of the name, where parsing it as an address would cut the
// path there.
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
  // Runs while the base class is being constructed, and so before the sink and the player, which
  // need the backend in place.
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
    auto* video = new VideoSurface(host);
    // The stretch gives the picture all the height that the bar leaves.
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

    failure_ = std::make_shared<uikit::UILabel>();
    failure_->setText(kVideoPlayerFailureText);
    failure_->setTextColor(uikit::UIColor::white());
    failure_->setTextAlignment(uikit::NSTextAlignment::center);
    // Zero means as many lines as the text needs.
    failure_->setNumberOfLines(0);
    failure_->setAccessibilityIdentifier(kVideoPlayerFailureIdentifier);
    failure_->setHidden(true);
    failure_->setFrame(bounds());
    failure_->setAutoresizingMask(uikit::UIViewAutoresizingFill);
    addSubview(failure_);

    // Made before the file is checked, because fail(), pause() and isPlaying() use player_ without
    // a null test, also on a view that failed at once.
    player_ = new QMediaPlayer(host);
    // A refused file leaves the signals unconnected; fail() disables the button and the slider, so
    // they have nothing to do.
    if (!MayPlay(url_)) {
      fail();
      return;
    }
    // Without a sound output the player is given none and the video plays silently.
    if (!QMediaDevices::audioOutputs().isEmpty()) player_->setAudioOutput(new QAudioOutput(host));
    player_->setVideoSink(video->sink());
    player_->setSource(ToUrl(url_));
    QObject::connect(player_, &QMediaPlayer::errorOccurred, host,
                     [this](QMediaPlayer::Error error, const QString&) {
                       if (error != QMediaPlayer::NoError) fail();
                     });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, host,
                     [this](QMediaPlayer::MediaStatus status) {
                       // One bad file may be reported both here and as an error; fail() acts only
                       // on the first report.
                       if (status == QMediaPlayer::InvalidMedia) fail();
                     });
    QObject::connect(button_, &QToolButton::clicked, host, [this] {
      if (isPlaying()) {
        pause();
      } else {
        play();
      }
    });
    // The slider counts in milliseconds, like the player: a 90-second video gives the range 0 to
    // 90000.
    QObject::connect(player_, &QMediaPlayer::durationChanged, slider_,
                     [this](qint64 ms) { slider_->setRange(0, int(ms)); });
    QObject::connect(player_, &QMediaPlayer::positionChanged, slider_, [this](qint64 ms) {
      // While the user holds the handle, playback must not pull it away.
      if (!slider_->isSliderDown()) slider_->setValue(int(ms));
    });
    // sliderMoved comes only from the user's dragging, not from setValue(), so the position
    // updates above do not seek the player in a loop.
    QObject::connect(slider_, &QSlider::sliderMoved, player_,
                     [this](int ms) { player_->setPosition(ms); });
    // The button follows the player's state and not its own clicks, so it is also right after
    // play() or pause() from outside and when the video ends.
    QObject::connect(player_, &QMediaPlayer::playbackStateChanged, button_,
                     [this](QMediaPlayer::PlaybackState state) {
                       const bool playing = state == QMediaPlayer::PlayingState;
                       button_->setText(playing ? "❚❚" : "▶");
                       button_->setAccessibleName(playing ? "暂停" : "播放");
                     });
  }

  const std::string& url() const override { return url_; }
  void play() override {
    // Does nothing after a failure, so callers need not ask failed() first.
    if (!failed_) player_->play();
  }
  void pause() override { player_->pause(); }
  bool isPlaying() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
  bool failed() const override { return failed_; }

 private:
  // Nothing more is played; the message says so where the picture was.
  void fail() {
    if (failed_) return;
    // Set before the player is touched, so a signal sent while it stops or drops its source cannot
    // run this again.
    failed_ = true;
    player_->stop();
    player_->setSource(QUrl());
    button_->setEnabled(false);
    slider_->setEnabled(false);
    failure_->setHidden(false);
  }

  std::string url_;
  std::shared_ptr<uikit::UILabel> failure_;
  bool failed_ = false;
  // This and the two controls below are owned by the host widget through Qt's parent links, so
  // they are not deleted here.
  QMediaPlayer* player_;
  QToolButton* button_;
  QSlider* slider_;
};

}  // namespace

// Gives a view even for a file that cannot be played; the caller learns of it from failed().
std::shared_ptr<VideoPlayerView> MakeQtVideoPlayerView(const std::string& url) {
  return std::make_shared<QtVideoPlayerView>(url);
}

}  // namespace platform::media
