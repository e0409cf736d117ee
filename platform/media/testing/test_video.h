// For tests: writes a short MPEG-4 video with FFmpeg's own encoder, frame by
// frame in solid colours the test chooses, optionally marked to be shown
// turned by a quarter.
#ifndef PLATFORM_MEDIA_TESTING_TEST_VIDEO_H_
#define PLATFORM_MEDIA_TESTING_TEST_VIDEO_H_

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace platform::media::testing {

// The colour conversion in WriteTestVideo multiplies these without clamping, so a value outside 0
// to 1 would leave the studio range and could overflow the byte it is stored in.
struct Rgb {
  double r, g, b;  // 0 to 1
};

// The length shown is frames / framesPerSecond seconds, so 50 frames at the default 25 last two
// seconds. The colour function is called once for each frame written, in order from 0.
struct TestVideo {
  int width = 64;
  int height = 48;
  int framesPerSecond = 25;
  int frames = 25;  // one second
  // The colour of frame |i|.
  std::function<Rgb(int i)> colour = [](int) { return Rgb{1, 0, 0}; };
  // Degrees clockwise the video is to be turned when shown: 0, 90, 180, 270.
  int turn = 0;
};

// False when any step fails.
inline bool WriteTestVideo(const std::string& path, const TestVideo& video) {
  // Steps after the allocations run only while ok holds, so a failure falls through to the
  // clean-up at the end instead of returning early.
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVStream* stream = enc ? avformat_new_stream(out, nullptr) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // A missing codec or encoder context leaves stream null too, so this one test covers all three.
  bool ok = stream != nullptr && frame != nullptr && packet != nullptr;
  if (ok) {
    enc->width = video.width;
    enc->height = video.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, video.framesPerSecond};
    enc->framerate = AVRational{video.framesPerSecond, 1};
    enc->gop_size = 10;
    enc->bit_rate = 400000;
    // MP4 keeps the codec's configuration in the file header, not in the packets. The flag has to
    // be set before the encoder is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Parameters are copied after opening, because opening the encoder produces the header data
    // that the stream must carry.
    ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
  }
  if (ok) {
    stream->time_base = enc->time_base;
    if (video.turn != 0) {
      // Allocated with av_malloc because the stream takes over the matrix when it is added and
      // later frees it with FFmpeg's own allocator.
      auto* matrix = static_cast<int32_t*>(av_malloc(9 * sizeof(int32_t)));
      av_display_rotation_set(matrix, video.turn);  // clockwise
      ok = av_stream_add_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX,
                                   reinterpret_cast<uint8_t*>(matrix), 9 * sizeof(int32_t)) >= 0;
    }
  }
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(out, nullptr) >= 0;

  // Sends one frame and writes out the packets that are ready; a null frame tells the encoder to
  // give up those it still holds. Running out of packets ends the loop normally, and writing a
  // packet hands over its data, so the same packet is reused.
  auto flush = [&](AVFrame* f) {
    if (avcodec_send_frame(enc, f) < 0) return false;
    while (avcodec_receive_packet(enc, packet) >= 0) {
      // Writing the header may have changed the stream's time base. If it became 1/12800,
      // timestamp 1 in units of 1/25 turns into 512.
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
  };
  if (ok) {
    frame->format = enc->pix_fmt;
    frame->width = enc->width;
    frame->height = enc->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  for (int i = 0; ok && i < video.frames; ++i) {
    // The encoder may still hold a reference to the previous picture; this gives the frame its own
    // buffer before the planes are overwritten.
    ok = av_frame_make_writable(frame) >= 0;
    const Rgb c = video.colour(i);
    // Studio-range BT.601.
    const auto y = uint8_t(16 + 65.481 * c.r + 128.553 * c.g + 24.966 * c.b);
    // The fraction is cut off: pure red gives y 81, u 90 and v 240.
    const auto u = uint8_t(128 - 37.797 * c.r - 74.203 * c.g + 112.0 * c.b);
    const auto v = uint8_t(128 + 112.0 * c.r - 93.786 * c.g - 18.214 * c.b);
    for (int row = 0; ok && row < video.height; ++row) {
      std::memset(frame->data[0] + row * frame->linesize[0], y, video.width);
    }
    // The two colour planes have half the width and height, 32 x 24 for a 64 x 48 video. Rows are
    // filled one by one since linesize may exceed the visible width.
    for (int row = 0; ok && row < video.height / 2; ++row) {
      std::memset(frame->data[1] + row * frame->linesize[1], u, video.width / 2);
      std::memset(frame->data[2] + row * frame->linesize[2], v, video.width / 2);
    }
    frame->pts = i;
    ok = ok && flush(frame);
  }
  // The encoder is drained before the trailer, which completes the file's index and so must come
  // after the last packet.
  ok = ok && flush(nullptr) && av_write_trailer(out) >= 0;

  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  // Null when the file was never opened. Freeing the format context does not close it, so it is
  // closed first.
  if (out->pb != nullptr) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace platform::media::testing

#endif  // PLATFORM_MEDIA_TESTING_TEST_VIDEO_H_
