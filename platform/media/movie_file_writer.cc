/*
 * Encodes BGRA pictures as H.264 and writes them into a QuickTime file. The factory checks the
 * settings and calls open(), after which append() converts each picture to YUV, stamps it with its
 * tick and passes it to drain(), which moves finished packets into the file. finish() flushes the
 * encoder through the same drain() and writes the index. A failure in append() or while flushing
 * closes the writer to further pictures, and the destructor removes a file that was created but
 * not completed.
 */
#include "platform/media/movie_file_writer.h"

#include "platform/media/media_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/media/av_error.h"

namespace platform::media {
namespace {

// The movie's clock: ticks per second, as QuickTime movies usually count.
constexpr int kTicksPerSecond = 600;
// The same bound as the toolkit's own drawings.
constexpr int kMaxMovieSide = 16384;

class FfmpegMovieFileWriter : public MovieFileWriter {
 public:
  explicit FfmpegMovieFileWriter(std::string path) : path_(std::move(path)) {}

  ~FfmpegMovieFileWriter() override {
    // The file is closed before its context is freed and before it is removed. The free calls
    // accept null, so this also cleans up after an open() that stopped halfway.
    close();
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&encoder_);
    if (output_ != nullptr) avformat_free_context(output_);
    // Only a file this writer opened: a start that failed before leaves the path alone.
    if (created_ && !completed_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }

  bool open(const MovieSettings& settings) {
    // The encoder's progress lines are nobody's business on stderr.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });

    int rc = avformat_alloc_output_context2(&output_, nullptr, "mov", path_.c_str());
    if (rc < 0 || output_ == nullptr) return fail("no QuickTime muxer", rc);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (codec == nullptr) return fail("no H.264 encoder", 0);
    encoder_ = avcodec_alloc_context3(codec);
    stream_ = avformat_new_stream(output_, nullptr);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (encoder_ == nullptr || stream_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
      return fail("out of memory", 0);
    }
    encoder_->width = settings.width;
    encoder_->height = settings.height;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = AVRational{1, kTicksPerSecond};
    encoder_->framerate = AVRational{settings.expectedFrameRate, 1};
    encoder_->bit_rate = settings.averageBitRate;
    // Pictures in the order given: each packet is the picture it was made of.
    encoder_->max_b_frames = 0;
    encoder_->thread_count = 1;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Opening the encoder fixes the settings made above, so they must all be in place by now. The
    // stream copies its parameters from the opened encoder, which by then holds the header data
    // the file needs.
    if ((rc = avcodec_open2(encoder_, codec, nullptr)) < 0)
      return fail("H.264 encoder refused", rc);
    if ((rc = avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0) {
      return fail("stream parameters", rc);
    }
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;

    frame_->format = encoder_->pix_fmt;
    frame_->width = settings.width;
    frame_->height = settings.height;
    if ((rc = av_frame_get_buffer(frame_, 0)) < 0) return fail("picture buffer", rc);
    scaler_ = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width,
                             settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                             nullptr);
    if (scaler_ == nullptr) return fail("no colour converter", 0);

    // The file is created only after the encoder and converter are ready, so a refusal by either
    // leaves whatever is at the path untouched.
    if ((rc = avio_open(&output_->pb, path_.c_str(), AVIO_FLAG_WRITE)) < 0) {
      return fail("cannot create " + path_, rc);
    }
    created_ = true;
    if ((rc = avformat_write_header(output_, nullptr)) < 0) return fail("movie header", rc);
    width_ = settings.width;
    height_ = settings.height;
    // At 2 pictures per second this is 300 ticks; at 7 the division rounds down to 85. The factory
    // has ruled out a rate of zero.
    frameTicks_ = std::max<int64_t>(1, kTicksPerSecond / settings.expectedFrameRate);
    open_ = true;
    return true;
  }

  bool append(const uint8_t* bgra, size_t bytesPerRow, double seconds) override {
    if (!open_) return fail("the movie is not open", 0);
    // Rows may be longer than their pixels but not shorter: a width of 64 needs at least 256
    // bytes.
    if (bgra == nullptr || bytesPerRow < size_t(width_) * 4) return lose("bad picture rows");
    if (!std::isfinite(seconds) || seconds < 0) return lose("bad picture time");
    // Half a second becomes tick 300. Times are compared after rounding, so 0.5 followed by 0.5005
    // (300.3, again 300) counts as not growing and ends the movie.
    const int64_t pts = std::llround(seconds * kTicksPerSecond);
    if (lastPts_ && pts <= *lastPts_) return lose("picture times must grow");
    // The encoder may still hold the buffer of the picture before. In that case the frame gets a
    // buffer of its own here, so the conversion does not overwrite pixels in use.
    int rc = av_frame_make_writable(frame_);
    if (rc < 0) return lose("picture buffer", rc);
    const uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
    const int strides[4] = {int(bytesPerRow), 0, 0, 0};
    // The whole picture goes through as one slice, and the result is the number of rows written,
    // so anything but the full height is a failure.
    if (sws_scale(scaler_, planes, strides, 0, height_, frame_->data, frame_->linesize) !=
        height_) {
      return lose("colour conversion");
    }
    frame_->pts = pts;
    lastPts_ = pts;
    return drain(frame_);
  }

  bool finish() override {
    if (!open_) return fail("the movie is not open", 0);
    if (!lastPts_) return lose("no picture appended");
    if (!drain(nullptr)) return false;
    // Cleared before the index is written, so that later calls are refused whatever the outcome.
    open_ = false;
    const int rc = av_write_trailer(output_);
    // The file is closed even when the index failed. Buffered data may be written only now, so the
    // movie counts as completed only if this succeeds too.
    const int closed = avio_closep(&output_->pb);
    if (rc < 0) return fail("movie index", rc);
    if (closed < 0) return fail("closing " + path_, closed);
    completed_ = true;
    return true;
  }

  const std::string& error() const override { return error_; }

 private:
  // Returns false so that callers can report and leave in one statement. A negative code adds
  // FFmpeg's own text; zero means there is none to add.
  bool fail(const std::string& what, int code) {
    error_ = what + (code < 0 ? ": " + AvErrorText(code) : std::string());
    return false;
  }
  // A failure that ends the movie: nothing more is taken, the file goes.
  bool lose(const std::string& what, int code = 0) {
    open_ = false;
    return fail(what, code);
  }

  // Hands |frame| (null: the end) to the encoder and writes what comes out.
  bool drain(AVFrame* frame) {
    int rc = avcodec_send_frame(encoder_, frame);
    if (rc < 0) return lose("encoding", rc);
    while (true) {
      rc = avcodec_receive_packet(encoder_, packet_);
      // The first code means the encoder wants another picture before it gives more, the second
      // that it is fully flushed. Both end the round successfully.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return lose("encoding", rc);
      // Only the last picture's length is not told by the next one's time.
      if (packet_->duration == 0) packet_->duration = frameTicks_;
      // Writing the header may have given the stream a time base other than the encoder's, so the
      // ticks are converted and not passed through as they are.
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      // This call takes over the packet's data and leaves the packet blank, which is why the same
      // one can serve the next round.
      if ((rc = av_interleaved_write_frame(output_, packet_)) < 0) return lose("writing", rc);
    }
  }

  void close() {
    if (output_ != nullptr && output_->pb != nullptr) avio_closep(&output_->pb);
  }

  const std::string path_;
  AVFormatContext* output_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  // Belongs to output_ and is freed with it.
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int64_t frameTicks_ = 1;
  // Empty until a picture has been converted, which is how finish() knows that there is nothing to
  // complete.
  std::optional<int64_t> lastPts_;
  // Decides whether append() and finish() are accepted; the two flags below decide whether the
  // destructor removes the file.
  bool open_ = false;
  bool created_ = false;
  bool completed_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<MovieFileWriter> CreateFfmpegMovieFileWriter(const std::string& path,
                                                             const MovieSettings& settings,
                                                             std::string* error) {
  // Both sides must be even because the encoder's pixel format keeps one colour sample for each
  // block of 2 by 2 pixels. A rate of up to 600 leaves each picture at least one tick.
  const bool usable = settings.width > 0 && settings.height > 0 && settings.width % 2 == 0 &&
                      settings.height % 2 == 0 && settings.width <= kMaxMovieSide &&
                      settings.height <= kMaxMovieSide && settings.averageBitRate > 0 &&
                      settings.expectedFrameRate > 0 &&
                      settings.expectedFrameRate <= kTicksPerSecond;
  if (!usable) {
    if (error != nullptr) *error = "unsupported movie settings";
    return nullptr;
  }
  auto writer = std::make_unique<FfmpegMovieFileWriter>(path);
  if (!writer->open(settings)) {
    if (error != nullptr) *error = writer->error();
    return nullptr;
  }
  return writer;
}

}  // namespace platform::media
