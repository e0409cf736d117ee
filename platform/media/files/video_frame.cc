#include "platform/media/files/video_frame.h"

#include "platform/media/files/media_files_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/graphics/image_codec.h"

namespace platform::media {

namespace {

// The same bound as the toolkit's own drawings.
constexpr int kMaxSide = 16384;
// Twice the pixels of an 8K frame.
constexpr int64_t kMaxDecodedPixels = int64_t{7680} * 4320 * 2;

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

// What the display matrix asks for, as the orientation of the stored frame.
uikit::UIImageOrientation OrientationOf(const AVStream& stream) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix == nullptr || size < 9 * sizeof(int32_t)) return uikit::UIImageOrientation::up;
  // The angle read is counter-clockwise; the turn to show is clockwise.
  const double turn = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(turn)) return uikit::UIImageOrientation::up;
  const int quarter = int(std::lround(turn / 90.0)) % 4;
  switch ((quarter + 4) % 4) {
    case 1:
      return uikit::UIImageOrientation::right;
    case 2:
      return uikit::UIImageOrientation::down;
    case 3:
      return uikit::UIImageOrientation::left;
    default:
      return uikit::UIImageOrientation::up;
  }
}

std::shared_ptr<uikit::UIImage> ToImage(const AVFrame& frame,
                                        uikit::UIImageOrientation orientation) {
  const int w = frame.width, h = frame.height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  // The still is shown, never more than a screen's picture: a larger frame
  // is scaled down as it is converted.
  int out_w = w, out_h = h;
  const int64_t pixels = int64_t{w} * h;
  if (pixels > uikit::kMaxShownImagePixels) {
    const double s = std::sqrt(double(uikit::kMaxShownImagePixels) / double(pixels));
    out_w = std::max(1, int(w * s));
    out_h = std::max(1, int(h * s));
  }
  std::unique_ptr<SwsContext, ScalerFreer> scaler(
      sws_getContext(w, h, static_cast<AVPixelFormat>(frame.format), out_w, out_h, AV_PIX_FMT_RGBA,
                     SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return nullptr;
  std::vector<uint8_t> rgba(size_t(out_w) * out_h * 4);
  uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {out_w * 4, 0, 0, 0};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, h, planes, strides) != out_h) {
    return nullptr;
  }
  return uikit::UIImage::imageWithCGImage(
      std::make_shared<uikit::CGImage>(out_w, out_h, std::move(rgba)), 1.0, orientation);
}

}  // namespace

std::shared_ptr<uikit::UIImage> CopyFfmpegVideoFrame(const std::string& path,
                                                     std::chrono::duration<double> at) {
  // Damaged input is the caller's to report, not a line on stderr.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });

  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  std::unique_ptr<AVFormatContext, InputCloser> input(opened);
  // A frame that claims more pixels than any video has is refused before its
  // buffer is made.
  std::vector<AVDictionary*> options(input->nb_streams, nullptr);
  for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", kMaxDecodedPixels, 0);
  const int found =
      avformat_find_stream_info(input.get(), options.empty() ? nullptr : options.data());
  for (AVDictionary*& o : options) av_dict_free(&o);
  if (found < 0) return nullptr;

  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || decoder == nullptr) return nullptr;
  const AVStream& stream = *input->streams[index];

  std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0) return nullptr;
  codec->thread_count = 1;
  codec->max_pixels = kMaxDecodedPixels;
  if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;

  const int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
  const int64_t target = start + av_rescale_q(int64_t(std::llround(at.count() * AV_TIME_BASE)),
                                              AV_TIME_BASE_Q, stream.time_base);
  // From the key frame before the moment; a file that cannot seek is read from its start.
  if (av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
    avcodec_flush_buffers(codec.get());
  }

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  Frame decoded(av_frame_alloc());
  Frame shown(av_frame_alloc());
  if (!packet || !decoded || !shown) return nullptr;
  bool have = false;
  bool done = false;

  // Takes the frames the decoder has ready: the last one at or before the
  // moment, else the first one after it.
  auto drain = [&] {
    while (!done) {
      const int r = avcodec_receive_frame(codec.get(), decoded.get());
      if (r < 0) return r;
      const int64_t pts = decoded->best_effort_timestamp;
      const bool after = pts != AV_NOPTS_VALUE && pts > target;
      if (after && have) {
        done = true;
      } else {
        av_frame_unref(shown.get());
        av_frame_move_ref(shown.get(), decoded.get());
        have = true;
        done = after || pts == AV_NOPTS_VALUE;
      }
      av_frame_unref(decoded.get());
    }
    return 0;
  };

  while (!done && av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0) {
      drain();
    }
    av_packet_unref(packet.get());
  }
  if (!done && avcodec_send_packet(codec.get(), nullptr) >= 0) drain();
  if (!have) return nullptr;
  return ToImage(*shown, OrientationOf(stream));
}

}  // namespace platform::media
