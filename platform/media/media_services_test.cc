/*
 * Calls the media services where no module can be loaded and checks their fallback answers. The
 * body returns a text naming the first service that answered wrongly, or an empty string when all
 * held. It first writes a real clip, so that an absent result comes from the missing module and
 * not from bad input.
 */
#include <gtest/gtest.h>

#include "platform/media/files/media_file_facts.h"
#include "platform/media/files/video_frame.h"
#include "platform/media/media_module.h"
#include "platform/media/testing/test_video.h"
#include "platform/modules/testing/without_modules.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace platform::media {
namespace {

// A playable video and sound file gives nothing without the module: each
// service answers as on a machine without FFmpeg, sound or camera.
TEST(MediaServicesTest, WithoutTheModuleEachServiceIsAbsentAndTheLogSaysWhy) {
  modules::testing::ExpectWithoutModules([]() -> std::string {
    qtest::TempDir dir("media-services");
    const std::string video = dir.path() + "/clip.mp4";
    if (!testing::WriteTestVideo(video, testing::TestVideo{})) return "no test video";
    // Capturing starts before the first service call, so that the message about the failed load is
    // among the lines counted at the end.
    LogCapture log;
    if (ReadMediaFileFacts(video)) return "facts";
    if (CopyVideoFrame(video, std::chrono::seconds(0)) != nullptr) return "a still";
    std::string error;
    if (AacFileWriter::Create(dir.path() + "/a.m4a", 44100, 1, 64000, &error) != nullptr ||
        error != "the media module is unavailable") {
      return "an AAC writer, or the error " + error;
    }
    // The settings are usable ones, so they are no reason for a refusal. The null error pointer
    // checks that the fallback does not write through it.
    if (MovieFileWriter::Create(dir.path() + "/m.mov", {64, 48, 100000, 25}, nullptr) != nullptr)
      return "a movie writer";
    if (MakeAudioPlayer(video) != nullptr) return "a player";
    if (MakeAudioRecorder(dir.path() + "/r.m4a", {}) != nullptr) return "a recorder";
    if (AudioSession::shared().recordPermission() != RecordPermission::denied)
      return "permission to record";
    Camera& camera = Camera::shared();
    if (camera.hasCamera() || camera.authorizationStatus() != CameraAuthorizationStatus::denied)
      return "a camera";
    if (camera.makeCaptureSession()->configureForQrCodes() != CaptureSetupResult::noCamera)
      return "a capture session";
    const std::shared_ptr<VideoPlayerView> player = MakeVideoPlayerView(video);
    if (player == nullptr || player->url() != video) return "no player view";
    player->play();
    if (player->isPlaying()) return "a playing player view";
    // Several calls above needed the module, yet the message must appear once and not once per
    // call.
    if (log.Count("Module quorvel_media not loaded, its services are unavailable") != 1)
      return "the log line once";
    return {};
  });
}

}  // namespace
}  // namespace platform::media
