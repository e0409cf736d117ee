// The media files headers' public functions in the program: the media files
// module's own, the module opened on the first call. Without the module each
// answers as on a machine without FFmpeg: no facts, no stills.
#include "platform/media/files/media_files_module.h"

namespace platform::media {
namespace {

const MediaFilesModule* Module() {
  return modules::LoadModuleTable<MediaFilesModule>("quorvel_media_files",
                                                    "QuorvelMediaFilesModule");
}

}  // namespace

std::optional<MediaFileFacts> ReadMediaFileFacts(const std::string& path) {
  const MediaFilesModule* module = Module();
  return module != nullptr ? module->readMediaFileFacts(path) : std::nullopt;
}

std::shared_ptr<uikit::UIImage> CopyVideoFrame(const std::string& path,
                                               std::chrono::duration<double> at) {
  const MediaFilesModule* module = Module();
  return module != nullptr ? module->copyVideoFrame(path, at) : nullptr;
}

}  // namespace platform::media
