// The desktop's audio session and recorder where this machine has no sound
// input (so recording is refused the way the screens expect), and the fakes
// the screens' tests record and play with on the virtual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/audio_session.h"
#include "platform/media/files/media_file_facts.h"
#include "platform/media/testing/fake_audio_devices.h"
#include "tests/support/private_config_home.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace platform::media {
namespace {

// Initialised at namespace scope so that the private configuration is in place before a test body
// runs.
const bool kPrivateConfig = qtest::UsePrivateConfigHome();

// Makes a run loop on a virtual clock the main queue, so fake playback and recording take no real
// time. The members depend on one another in order of declaration: clock, loop, then the scoped
// queue.
class AudioDevicesTest : public ::testing::Test {
 protected:
  AudioDevicesTest() : main_(clock_), scoped_(main_) {}
  dispatch::VirtualClock clock_;
  dispatch::RunLoop main_;
  dispatch::ScopedMainQueue scoped_;
  qtest::TempDir dir_{"audio"};
};

TEST_F(AudioDevicesTest, WithoutASoundInputRecordingIsDenied) {
  AudioSession& session = AudioSession::shared();
  // The next test skips in the opposite case, so a machine runs one of the two.
  if (session.recordPermission() == RecordPermission::granted) GTEST_SKIP() << "a sound input";
  EXPECT_EQ(session.recordPermission(), RecordPermission::denied);
  // Empty means not answered yet, so the comparison with false below also proves that the callback
  // ran.
  std::optional<bool> granted;
  session.requestRecordPermission([&](bool g) { granted = g; });
  main_.RunUntilIdle();
  EXPECT_EQ(granted, false);
  // A recorder is made even without an input; the refusal shows when recording starts.
  auto recorder = MakeAudioRecorder(dir_.path() + "/a.m4a", {});
  ASSERT_NE(recorder, nullptr);
  EXPECT_FALSE(recorder->record());
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->currentTime(), 0);
}

// What the conversation screen records with: AAC, 44.1 kHz, one channel.
TEST_F(AudioDevicesTest, TheRecorderWritesAPlayableVoiceFromTheSoundInput) {
  if (AudioSession::shared().recordPermission() != RecordPermission::granted) {
    GTEST_SKIP() << "this machine has no sound input to record from";
  }
  const std::string path = dir_.path() + "/voice.m4a";
  auto recorder = MakeAudioRecorder(path, {44100, 1, AudioQuality::high});
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(recorder->prepareToRecord());
  ASSERT_TRUE(recorder->record());
  // The input delivers through Qt's event loop, at the speed of sound.
  const bool long_enough = qtest::WaitUntil([&] {
    // Real sound needs real time, so this pumps Qt's events instead of advancing the virtual
    // clock.
    QCoreApplication::processEvents();
    return recorder->currentTime() >= 0.6;
  });
  ASSERT_TRUE(long_enough) << "the input delivered " << recorder->currentTime() << " s";
  // Must come before the facts are read, since an .m4a is complete once its trailer is written.
  recorder->stop();
  const std::optional<MediaFileFacts> facts = ReadMediaFileFacts(path);
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->hasAudio);
  EXPECT_FALSE(facts->hasVideo);
  EXPECT_EQ(facts->audioCodec, "aac");
  EXPECT_EQ(facts->sampleRate, 44100);
  EXPECT_EQ(facts->channels, 1);
  // The bounds here and for the player lie below the 0.6 s recorded, to leave room for what
  // encoding and reading shift.
  EXPECT_GE(facts->duration, 0.5);
  auto player = MakeAudioPlayer(path);
  ASSERT_NE(player, nullptr);
  EXPECT_GT(player->duration(), 0.4);
}

TEST_F(AudioDevicesTest, FakeRecordingCountsVirtualTimeWithoutPauses) {
  // Must exist before the recorder is made, so that the factory hands out a fake and lists it in
  // |recorders|.
  testing::FakeAudioDevices devices;
  const std::string path = dir_.path() + "/voice.m4a";
  auto recorder = MakeAudioRecorder(path, {});
  ASSERT_EQ(devices.recorders.size(), 1u);
  // The empty settings passed above take their defaults, 44100 Hz among them.
  EXPECT_EQ(devices.recorders[0]->settings.sampleRate, 44100);
  ASSERT_TRUE(recorder->record());
  EXPECT_TRUE(std::filesystem::exists(path));
  clock_.Advance(dispatch::Seconds(1.5));
  recorder->pause();
  clock_.Advance(dispatch::Seconds(10));
  // The ten seconds spent paused do not count; recording on for 0.6 gives 1.5 + 0.6 = 2.1.
  EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
  ASSERT_TRUE(recorder->record());
  clock_.Advance(dispatch::Seconds(0.6));
  EXPECT_DOUBLE_EQ(recorder->currentTime(), 2.1);
  recorder->stop();
  // Unlike a pause, a stop resets the time and is final: recording again is refused.
  EXPECT_EQ(recorder->currentTime(), 0);
  EXPECT_FALSE(recorder->record());
}

TEST_F(AudioDevicesTest, FakePlaybackEndsAfterItsDurationUnlessStopped) {
  testing::FakeAudioDevices devices;
  // Set before the player is made, so that it gets this length.
  devices.playerDuration = 2;
  const std::string path = dir_.path() + "/voice.m4a";
  EXPECT_EQ(MakeAudioPlayer(path), nullptr);  // no such file
  // Plain text is enough here: the fake wants an existing file, not real sound.
  ASSERT_TRUE(qtest::WriteFileText(path, "aac"));
  auto player = MakeAudioPlayer(path);
  ASSERT_NE(player, nullptr);
  // A list rather than a flag, so a repeated finish would show as well as a wrong value.
  std::vector<bool> finishes;
  player->setOnFinish([&](bool ok) { finishes.push_back(ok); });
  ASSERT_TRUE(player->play());
  main_.RunUntilIdle();
  clock_.Advance(dispatch::Seconds(1.9));
  main_.RunUntilIdle();
  EXPECT_TRUE(player->isPlaying());
  // 1.9 and 0.1 reach the duration of 2. Advancing the clock makes the end due, and running the
  // loop delivers it.
  clock_.Advance(dispatch::Seconds(0.1));
  main_.RunUntilIdle();
  EXPECT_EQ(finishes, std::vector<bool>{true});
  EXPECT_FALSE(player->isPlaying());
  // A stopped playback reports no finish.
  ASSERT_TRUE(player->play());
  player->stop();
  // Well past the duration of 2, so a finish left scheduled by the stopped playback would arrive
  // now and make the count 2.
  clock_.Advance(dispatch::Seconds(5));
  main_.RunUntilIdle();
  EXPECT_EQ(finishes.size(), 1u);
}

}  // namespace
}  // namespace platform::media
