// The media module's entry (quorvel_media).
#include "platform/media/media_module.h"

// The initialisers must follow the member order of MediaModule, the base's version first. The
// table is static, so its address stays valid after the return.
QUORVEL_MODULE_ENTRY(QuorvelMediaModule) {
  using namespace platform::media;
  static const MediaModule table{{MediaModule::kVersion},     CreateFfmpegAacFileWriter,
                                 CreateFfmpegMovieFileWriter, MakeQtAudioPlayer,
                                 MakeQtAudioRecorder,         MakeQtVideoPlayerView,
                                 QtSystemAudioSession,        QtSystemCamera};
  return &table;
}
