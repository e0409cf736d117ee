/*
 * Exercises playback against a fake audio session and fake players, with a virtual clock in place
 * of waiting. The fixture creates small files in a temporary directory and records the calls to
 * both hooks. Tests then check which player runs, what the session was asked for, which ids were
 * marked and which toasts appeared.
 */
#include "Quorvel/Conversation/Support/QuorvelVoicePlayback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/media/testing/fake_audio_devices.h"
#include "platform/media/testing/fake_audio_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace media = platform::media;

// Declaration order matters: the loop needs the clock, and the main queue and session overrides
// need the loop and the fake session. Destruction runs in reverse, so each override goes before
// the object it refers to.
class VoicePlaybackTest : public ::testing::Test {
 protected:
  VoicePlaybackTest() : loop_(clock_), main_(loop_), session_override_(&session_) {
    playback_ =
        QuorvelVoicePlayback::create({[this](int64_t id) { played.push_back(id); },
                                      [this](const std::string& text) { toasts.push_back(text); }});
  }
  // The file has to exist but need not hold real audio, since a fake player opens it.
  std::string file(const std::string& name) {
    const std::string path = (std::filesystem::path(dir_.path()) / name).string();
    std::ofstream(path) << "audio";
    return path;
  }
  // Moving the clock is followed by running the loop, so that work which has become due is carried
  // out before the test goes on.
  void advance(double seconds) {
    clock_.Advance(platform::dispatch::Seconds(seconds));
    loop_.RunUntilIdle();
  }

  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_;
  platform::dispatch::ScopedMainQueue main_;
  media::testing::FakeAudioSession session_;
  media::ScopedAudioSession session_override_;
  media::testing::FakeAudioDevices devices_;
  qtest::TempDir dir_{"voice_playback"};
  std::shared_ptr<QuorvelVoicePlayback> playback_;
  std::vector<int64_t> played;
  std::vector<std::string> toasts;
};

TEST_F(VoicePlaybackTest, PlaysForSpokenAudioAndMarksReceivedVoicesPlayed) {
  const std::string a = file("a.m4a");
  playback_->play(a, false, 42);
  // The fake devices list players in order of creation, so an index names a particular start.
  ASSERT_EQ(devices_.players.size(), 1u);
  EXPECT_TRUE(devices_.players[0]->isPlaying());
  ASSERT_EQ(session_.categories.size(), 1u);
  EXPECT_EQ(session_.categories[0].category, media::AudioSessionCategory::playback);
  EXPECT_EQ(session_.categories[0].mode, media::AudioSessionMode::spokenAudio);
  EXPECT_EQ(played, (std::vector<int64_t>{42}));
  EXPECT_EQ(playback_->playingFile(), a);
  // Own voices and voices not stored yet are not marked.
  playback_->play(file("b.m4a"), true, 43);
  // Id 0 stands for a voice without a stored id; it plays like the others but adds nothing to the
  // list.
  playback_->play(file("c.m4a"), false, 0);
  EXPECT_EQ(played, (std::vector<int64_t>{42}));
  EXPECT_TRUE(toasts.empty());
}

TEST_F(VoicePlaybackTest, TheSameVoiceStopsAnotherOneReplacesIt) {
  const std::string a = file("a.m4a"), b = file("b.m4a");
  playback_->play(a, false, 1);
  playback_->play(b, false, 2);
  EXPECT_FALSE(devices_.players[0]->isPlaying());
  EXPECT_TRUE(devices_.players[1]->isPlaying());
  // Tapping the playing voice again stops it and creates no player.
  playback_->play(b, false, 2);
  EXPECT_FALSE(devices_.players[1]->isPlaying());
  EXPECT_EQ(playback_->playingFile(), std::nullopt);
  // Once a voice has ended by itself, a tap plays it again.
  playback_->play(a, false, 1);
  // One second beyond the fake duration, so the voice ends by itself and the finish callback
  // clears the file.
  advance(devices_.playerDuration + 1);
  EXPECT_EQ(playback_->playingFile(), std::nullopt);
  playback_->play(a, false, 1);
  // Four starts in all: a, b, a, and a again after it ended.
  EXPECT_EQ(devices_.players.size(), 4u);
  EXPECT_TRUE(devices_.players.back()->isPlaying());
}

TEST_F(VoicePlaybackTest, WhatCannotBePlayedIsTold) {
  // Fails at the player, after the session was accepted.
  playback_->play(dir_.path() + "/missing.m4a", false, 7);
  // From here the session refuses, so the next call fails before a player is made, although its
  // file exists. Both ways end in the same toast and mark nothing.
  session_.refuseCategory = true;
  playback_->play(file("a.m4a"), false, 8);
  EXPECT_EQ(toasts, (std::vector<std::string>{"无法播放语音", "无法播放语音"}));
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(playback_->playingFile(), std::nullopt);
}

}  // namespace
