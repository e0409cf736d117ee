// The table of the media files module (quorvel_media_files.so): what a
// program reads out of sound and video files through FFmpeg (their facts,
// video stills), apart from the media module's sound, player and camera, so
// that a program with no screens (the bridges and their tests) reads them
// without Qt Multimedia or widgets. The program's side
// (media_file_services.cc) opens the module and serves the public functions
// of media_file_facts.h and video_frame.h through this table.
#ifndef PLATFORM_MEDIA_FILES_MEDIA_FILES_MODULE_H_
#define PLATFORM_MEDIA_FILES_MEDIA_FILES_MODULE_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/files/media_file_facts.h"
#include "platform/media/files/video_frame.h"
#include "platform/modules/loadable_module.h"

namespace platform::media {

struct MediaFilesModule : modules::ModuleTable {
  static constexpr int kVersion = 1;
  std::optional<MediaFileFacts> (*readMediaFileFacts)(const std::string& path);
  std::shared_ptr<uikit::UIImage> (*copyVideoFrame)(const std::string& path,
                                                    std::chrono::duration<double> at);
};

// The module's own implementations, the table's entries.
std::optional<MediaFileFacts> ReadFfmpegMediaFileFacts(const std::string& path);
std::shared_ptr<uikit::UIImage> CopyFfmpegVideoFrame(const std::string& path,
                                                     std::chrono::duration<double> at);

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_FILES_MEDIA_FILES_MODULE_H_
