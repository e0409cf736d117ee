// The recorder on the default sound input: Qt's audio source delivers the
// input's own format, FFmpeg's resampler turns it into signed 16-bit at the
// asked rate and channel count, and the AAC writer encodes it.
#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

#include "platform/media/aac_file_writer.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/media_backend.h"
#include "platform/media/media_module.h"

namespace platform::media {
namespace {

// Bits per second for the encoder, scaled by channel: high quality in stereo gives 96000 * 2 =
// 192000.
int BitRate(AudioQuality quality, int channels) {
  switch (quality) {
    case AudioQuality::min:
      return 32000 * channels;
    case AudioQuality::low:
      return 48000 * channels;
    case AudioQuality::medium:
      return 64000 * channels;
    case AudioQuality::high:
      return 96000 * channels;
    case AudioQuality::max:
      return 128000 * channels;
  }
  return 96000 * channels;
}

// Only packed formats are returned, because Qt delivers the channels interleaved in one buffer. A
// format with no match here makes prepareToRecord() fail.
AVSampleFormat ToAv(QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
      return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
      return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
      return AV_SAMPLE_FMT_FLT;
    default:
      return AV_SAMPLE_FMT_NONE;
  }
}

class QtAudioRecorder : public AudioRecorder {
 public:
  QtAudioRecorder(std::string path, AudioRecorderSettings settings)
      : path_(std::move(path)), settings_(settings) {}
  ~QtAudioRecorder() override {
    // stop() still drains input through the resampler, so it has to run before the resampler is
    // freed.
    if (!stopped_) stop();
    swr_free(&resampler_);
  }

  const std::string& path() const override { return path_; }

  bool prepareToRecord() override {
    // source_ is set last, once everything else is in place, so a non-null source_ means the
    // recorder is fully prepared.
    if (source_ != nullptr) return true;
    // stop() is final: a stopped recorder does not open its file again.
    if (stopped_) return false;
    EnsureMediaBackend();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return false;
    QAudioFormat wanted;
    wanted.setSampleRate(settings_.sampleRate);
    wanted.setChannelCount(settings_.channels);
    wanted.setSampleFormat(QAudioFormat::Int16);
    // If the device cannot give the asked format, its own is taken and the resampler bridges the
    // gap, for example from 48000 Hz float to 16000 Hz 16-bit.
    const QAudioFormat format =
        device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    const AVSampleFormat in_format = ToAv(format.sampleFormat());
    if (in_format == AV_SAMPLE_FMT_NONE || format.channelCount() <= 0) return false;
    AVChannelLayout in_layout, out_layout;
    av_channel_layout_default(&in_layout, format.channelCount());
    av_channel_layout_default(&out_layout, settings_.channels);
    const int rc =
        swr_alloc_set_opts2(&resampler_, &out_layout, AV_SAMPLE_FMT_S16, settings_.sampleRate,
                            &in_layout, in_format, format.sampleRate(), 0, nullptr);
    if (rc < 0 || swr_init(resampler_) < 0) return false;
    writer_ = AacFileWriter::Create(path_, settings_.sampleRate, settings_.channels,
                                    BitRate(settings_.quality, settings_.channels));
    if (writer_ == nullptr) return false;
    format_ = format;
    source_ = std::make_unique<QAudioSource>(device, format);
    return true;
  }

  bool record() override {
    if (!prepareToRecord()) return false;
    if (recording_) return true;
    if (input_ == nullptr) {
      input_ = source_->start();
      if (input_ == nullptr || source_->error() != QAudio::NoError) return false;
      // The raw this is good for as long as the connection lives: it ends with input_, which goes
      // when stop() destroys source_, and the destructor makes sure stop() has run.
      QObject::connect(input_, &QIODevice::readyRead, [this] { drainInput(); });
    } else {
      source_->resume();
    }
    recording_ = true;
    return true;
  }

  void pause() override {
    if (!recording_) return;
    // Sound captured before the pause but not yet read is written first, so it counts as recorded.
    drainInput();
    source_->suspend();
    recording_ = false;
  }

  void stop() override {
    if (stopped_) return;
    // The order matters: the last input is read while source_ is still open, the file is finished
    // only after that final write, and input_ is cleared before source_, its owner, is destroyed.
    stopped_ = true;
    recording_ = false;
    if (source_ != nullptr) {
      drainInput();
      source_->stop();
    }
    if (writer_ != nullptr) writer_->finish();
    input_ = nullptr;
    source_.reset();
  }

  bool isRecording() const override { return recording_; }
  double currentTime() const override {
    // Counts sound handed to the writer, not time on a clock, so pauses add nothing. It falls back
    // to 0 after stop(), so read the length before stopping.
    return stopped_ || writer_ == nullptr ? 0 : writer_->writtenSeconds();
  }

 private:
  void drainInput() {
    if (input_ == nullptr || writer_ == nullptr) return;
    const QByteArray bytes = input_->readAll();
    const int bytes_per_frame = format_.bytesPerFrame();
    if (bytes.isEmpty() || bytes_per_frame <= 0) return;
    // A frame is one sample for each channel: in 16-bit stereo it takes 4 bytes, so 4096 bytes
    // make 1024 frames.
    const int in_frames = int(bytes.size() / bytes_per_frame);
    // An upper bound that includes what the resampler still holds from earlier calls. It counts
    // frames per channel, hence the multiplication by channels for the buffer size.
    const int capacity = swr_get_out_samples(resampler_, in_frames);
    if (capacity <= 0) return;
    converted_.resize(size_t(capacity) * settings_.channels);
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int frames = swr_convert(resampler_, &out, capacity, &in, in_frames);
    // Zero frames is no error: the resampler may keep a short input back until more arrives.
    if (frames > 0) writer_->write(converted_.data(), size_t(frames));
  }

  std::string path_;
  AudioRecorderSettings settings_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* input_ = nullptr;  // owned by source_
  SwrContext* resampler_ = nullptr;
  std::unique_ptr<AacFileWriter> writer_;
  std::vector<int16_t> converted_;
  bool recording_ = false;
  bool stopped_ = false;
};

}  // namespace

std::shared_ptr<AudioRecorder> MakeQtAudioRecorder(const std::string& path,
                                                   const AudioRecorderSettings& settings) {
  // Null for a rate that is not positive or for anything but mono or stereo, so the recorder can
  // use its settings without checking them.
  if (settings.sampleRate <= 0 || settings.channels < 1 || settings.channels > 2) return nullptr;
  return std::make_shared<QtAudioRecorder>(path, settings);
}

}  // namespace platform::media
