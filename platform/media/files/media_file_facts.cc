#include "platform/media/files/media_file_facts.h"

#include "platform/media/files/media_files_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <vector>

namespace platform::media {
namespace {

// Twice the pixels of an 8K frame.
constexpr int64_t kMaxProbedPixels = int64_t{7680} * 4320 * 2;

}  // namespace

std::optional<MediaFileFacts> ReadFfmpegMediaFileFacts(const std::string& path) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  // Reading the facts may decode a frame: one that claims more pixels than
  // any video has (a huge picture, named as a video) is refused before its
  // buffer is made.
  std::vector<AVDictionary*> options(input->nb_streams, nullptr);
  for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", kMaxProbedPixels, 0);
  const int found = avformat_find_stream_info(input, options.empty() ? nullptr : options.data());
  for (AVDictionary*& o : options) av_dict_free(&o);
  std::optional<MediaFileFacts> facts;
  if (found >= 0 && input->nb_streams > 0) {
    facts.emplace();
    if (const AVDictionaryEntry* brand = av_dict_get(input->metadata, "major_brand", nullptr, 0)) {
      facts->majorBrand = brand->value;
    }
    if (input->duration != AV_NOPTS_VALUE) facts->duration = double(input->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVCodecParameters* p = input->streams[i]->codecpar;
      if (p->codec_type == AVMEDIA_TYPE_VIDEO && !facts->hasVideo) {
        facts->hasVideo = true;
        facts->width = p->width;
        facts->height = p->height;
        facts->videoFrames = input->streams[i]->nb_frames;
        facts->videoCodec = avcodec_get_name(p->codec_id);
      }
      if (p->codec_type == AVMEDIA_TYPE_AUDIO && !facts->hasAudio) {
        facts->hasAudio = true;
        facts->sampleRate = p->sample_rate;
        facts->channels = p->ch_layout.nb_channels;
        facts->audioCodec = avcodec_get_name(p->codec_id);
      }
    }
  }
  avformat_close_input(&input);
  return facts;
}

}  // namespace platform::media
