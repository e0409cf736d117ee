/*
 * Opens a media file with FFmpeg, probes its streams and copies out the container's brand and
 * duration, then the properties of the first video and the first sound stream. The result stays
 * absent when opening or probing fails or no stream is found.
 */
#include "platform/media/media_file_facts.h"

#include "platform/media/media_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace platform::media {

std::optional<MediaFileFacts> ReadFfmpegMediaFileFacts(const std::string& path) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  // From here on there is one way out, so the input is closed whether or not facts were filled.
  std::optional<MediaFileFacts> facts;
  if (avformat_find_stream_info(input, nullptr) >= 0 && input->nb_streams > 0) {
    facts.emplace();
    if (const AVDictionaryEntry* brand = av_dict_get(input->metadata, "major_brand", nullptr, 0)) {
      facts->majorBrand = brand->value;
    }
    // FFmpeg counts this in millionths of a second: 1500000 becomes 1.5. An unknown duration
    // leaves the field at its default.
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
