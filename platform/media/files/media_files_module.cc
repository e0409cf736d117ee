// The media files module's entry (quorvel_media_files).
#include "platform/media/files/media_files_module.h"

QUORVEL_MODULE_ENTRY(QuorvelMediaFilesModule) {
  using namespace platform::media;
  static const MediaFilesModule table{
      {MediaFilesModule::kVersion}, ReadFfmpegMediaFileFacts, CopyFfmpegVideoFrame};
  return &table;
}
