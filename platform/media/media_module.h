// The table of the media module (quorvel_media.so): everything that stands
// on FFmpeg and Qt Multimedia (the AAC and movie writers, sound, the video
// player and the camera), so that a program loads those libraries with its
// first media service rather than at start. The facts and stills of files
// are a module of their own (files/media_files_module.h), which needs no
// widgets.
// The program's side (media_services.cc) opens the module and serves the
// public functions of the media headers through this table.
#ifndef PLATFORM_MEDIA_MEDIA_MODULE_H_
#define PLATFORM_MEDIA_MEDIA_MODULE_H_

#include <memory>
#include <string>

#include "platform/media/aac_file_writer.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/audio_session.h"
#include "platform/media/camera.h"
#include "platform/media/movie_file_writer.h"
#include "platform/media/video_player_view.h"
#include "platform/modules/loadable_module.h"

namespace platform::media {

struct MediaModule : modules::ModuleTable {
  static constexpr int kVersion = 2;
  std::unique_ptr<AacFileWriter> (*createAacFileWriter)(const std::string& path, int sampleRate,
                                                        int channels, int bitRate,
                                                        std::string* error);
  std::unique_ptr<MovieFileWriter> (*createMovieFileWriter)(const std::string& path,
                                                            const MovieSettings& settings,
                                                            std::string* error);
  std::shared_ptr<AudioPlayer> (*makeAudioPlayer)(const std::string& path);
  std::shared_ptr<AudioRecorder> (*makeAudioRecorder)(const std::string& path,
                                                      const AudioRecorderSettings& settings);
  std::shared_ptr<VideoPlayerView> (*makeVideoPlayerView)(const std::string& url);
  AudioSession& (*audioSession)();
  Camera& (*camera)();
};

// The module's own implementations, the table's entries; installed
// replacements are the callers' to honour.
std::unique_ptr<AacFileWriter> CreateFfmpegAacFileWriter(const std::string& path, int sampleRate,
                                                         int channels, int bitRate,
                                                         std::string* error);
std::unique_ptr<MovieFileWriter> CreateFfmpegMovieFileWriter(const std::string& path,
                                                             const MovieSettings& settings,
                                                             std::string* error);
std::shared_ptr<AudioPlayer> MakeQtAudioPlayer(const std::string& path);
std::shared_ptr<AudioRecorder> MakeQtAudioRecorder(const std::string& path,
                                                   const AudioRecorderSettings& settings);
std::shared_ptr<VideoPlayerView> MakeQtVideoPlayerView(const std::string& url);
AudioSession& QtSystemAudioSession();
Camera& QtSystemCamera();

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_MEDIA_MODULE_H_
