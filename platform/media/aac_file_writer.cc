/*
 * Encodes interleaved 16-bit samples to AAC and stores them in an MPEG-4 file through FFmpeg.
 * Opening prepares muxer, encoder and output file; writing queues samples and encodes whenever a
 * full frame is there; finishing encodes the short rest, flushes the encoder and writes the
 * trailer. Packets leave the encoder through one shared drain step. The open flag is set once the
 * header is written, and without it neither writing nor finishing does anything.
 */
#include "platform/media/aac_file_writer.h"

#include "platform/media/media_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <vector>

#include "platform/media/av_error.h"

namespace platform::media {
namespace {

class FfmpegAacFileWriter : public AacFileWriter {
 public:
  ~FfmpegAacFileWriter() override {
    // Comes first because it still needs the encoder and the muxer. After a failed open() it
    // returns at once, and the calls below release whatever had been made; the free functions
    // accept null.
    finish();
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&encoder_);
    if (output_ != nullptr) {
      if (output_->pb != nullptr) avio_closep(&output_->pb);
      avformat_free_context(output_);
    }
  }

  bool open(const std::string& path, int sampleRate, int channels, int bitRate,
            std::string* error) {
    // A code of 0 means FFmpeg gave no reason, so the text stands alone.
    auto fail = [error](const std::string& what, int code) {
      if (error != nullptr) *error = what + (code < 0 ? ": " + AvErrorText(code) : std::string());
      return false;
    };
    // "ipod" is the muxer of .m4a files: MPEG-4 audio with the M4A brand.
    int rc = avformat_alloc_output_context2(&output_, nullptr, "ipod", path.c_str());
    if (rc < 0 || output_ == nullptr) return fail("no MPEG-4 audio muxer", rc);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return fail("no AAC encoder", 0);
    encoder_ = avcodec_alloc_context3(codec);
    stream_ = avformat_new_stream(output_, nullptr);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (encoder_ == nullptr || stream_ == nullptr || frame_ == nullptr || packet_ == nullptr)
      return fail("out of memory", 0);
    // Planar float is what FFmpeg's AAC encoder takes; encodeFrame() converts to it.
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = sampleRate;
    av_channel_layout_default(&encoder_->ch_layout, channels);
    encoder_->bit_rate = bitRate;
    // One tick is one sample per channel, so timestamps are plain sample counts.
    encoder_->time_base = AVRational{1, sampleRate};
    // Such a container keeps the codec configuration in its header, so the flag must be set before
    // the encoder is opened.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(encoder_, codec, nullptr)) < 0) return fail("AAC encoder refused", rc);
    // Copied after opening, since opening fills in the frame size and the configuration data.
    if ((rc = avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0)
      return fail("stream parameters", rc);
    // This is a hint: writing the header may choose another time base, which is why drain()
    // rescales.
    stream_->time_base = encoder_->time_base;
    if ((rc = avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
      return fail("cannot create " + path, rc);
    if ((rc = avformat_write_header(output_, nullptr)) < 0) return fail("file header", rc);
    channels_ = channels;
    frame_size_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    open_ = true;
    return true;
  }

  bool write(const int16_t* samples, size_t frames) override {
    if (!open_) return false;
    pending_.insert(pending_.end(), samples, samples + frames * channels_);
    // Counts samples when they are queued, so writtenSeconds() includes those not yet encoded.
    written_ += frames;
    // Mono pieces of 441 with a frame of 1024: the third piece makes 1323, one frame is encoded
    // and 299 wait for the next write.
    while (pending_.size() >= size_t(frame_size_) * channels_) {
      if (!encodeFrame(frame_size_)) return false;
    }
    return true;
  }

  bool finish() override {
    if (!open_) return false;
    // Cleared first, so a second call, such as the destructor's, cannot write another trailer.
    open_ = false;
    bool ok = true;
    // A frame shorter than the encoder's size is accepted just as the last one, so it is sent here
    // and not from write().
    if (!pending_.empty()) ok = encodeFrame(int(pending_.size() / channels_));
    // |ok| stands on the right so that the flush and the trailer are still tried after an earlier
    // failure.
    ok = drain(nullptr) && ok;
    ok = av_write_trailer(output_) >= 0 && ok;
    avio_closep(&output_->pb);
    return ok;
  }

  double writtenSeconds() const override {
    return encoder_ == nullptr ? 0 : double(written_) / encoder_->sample_rate;
  }

 private:
  // Encodes the first |count| pending frames.
  bool encodeFrame(int count) {
    // The encoder may still hold the last buffer, so the frame drops its reference and gets a new
    // one. This also resets its fields, which are filled in again.
    av_frame_unref(frame_);
    frame_->format = encoder_->sample_fmt;
    frame_->sample_rate = encoder_->sample_rate;
    frame_->nb_samples = count;
    if (av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout) < 0) return false;
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    // Splits the channels into planes: in stereo, frame 3 of channel 1 is sample 7. Dividing by
    // 32768 maps -32768 to -1.0 and 16384 to 0.5.
    for (int c = 0; c < channels_; ++c) {
      auto* plane = reinterpret_cast<float*>(frame_->data[c]);
      for (int i = 0; i < count; ++i)
        plane[i] = float(pending_[size_t(i) * channels_ + c]) / 32768.0f;
    }
    pending_.erase(pending_.begin(), pending_.begin() + size_t(count) * channels_);
    frame_->pts = pts_;
    pts_ += count;
    return drain(frame_);
  }

  // Sends one frame, or null to start the flush, then takes packets until the encoder wants more
  // input or has ended. Both are success; a frame may yield no packet yet.
  bool drain(AVFrame* frame) {
    if (avcodec_send_frame(encoder_, frame) < 0) return false;
    while (true) {
      const int rc = avcodec_receive_packet(encoder_, packet_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return false;
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      // Takes over the packet's reference and leaves it blank, ready for the next receive.
      if (av_interleaved_write_frame(output_, packet_) < 0) return false;
    }
  }

  AVFormatContext* output_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  // Owned by |output_| and freed with it.
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<int16_t> pending_;
  int channels_ = 1;
  int frame_size_ = 1024;
  int64_t pts_ = 0;
  uint64_t written_ = 0;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<AacFileWriter> CreateFfmpegAacFileWriter(const std::string& path, int sampleRate,
                                                         int channels, int bitRate,
                                                         std::string* error) {
  // Checked before FFmpeg is touched, so a refused format creates no file.
  if (sampleRate <= 0 || channels <= 0 || channels > 2 || bitRate <= 0) {
    if (error != nullptr) *error = "unsupported format";
    return nullptr;
  }
  auto writer = std::make_unique<FfmpegAacFileWriter>();
  if (!writer->open(path, sampleRate, channels, bitRate, error)) return nullptr;
  return writer;
}

}  // namespace platform::media
