/*
 * Writes generated sound into temporary files and reads it back through the file facts and the
 * audio player, which checks the writer by its result. The cases cover an explicit finish, a
 * writer destroyed without one, and inputs that must be refused. Lengths read back are compared
 * with a tolerance, because AAC stores sound in whole frames.
 */
#include "platform/media/aac_file_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/media/audio_player.h"
#include "platform/media/files/media_file_facts.h"
#include "tests/support/temp_dir.h"

namespace platform::media {
namespace {

// |seconds| of a 440 Hz tone at 44.1 kHz, mono, written in pieces of
// |chunk| frames, as the recorder hands over what the input delivered.
bool WriteTone(AacFileWriter& writer, double seconds, size_t chunk) {
  const size_t total = size_t(seconds * 44100);
  std::vector<int16_t> samples(chunk);
  for (size_t done = 0; done < total;) {
    const size_t n = std::min(chunk, total - done);
    // The phase counts from the start of the tone, not of the piece, so the wave runs on without a
    // jump between pieces.
    for (size_t i = 0; i < n; ++i)
      samples[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(done + i) / 44100));
    if (!writer.write(samples.data(), n)) return false;
    done += n;
  }
  return true;
}

TEST(AacFileWriterTest, OneSecondOfSoundIsAnAacFileOfOneSecond) {
  qtest::TempDir dir("aac_writer");
  const std::string path = dir.path() + "/1700000000000.m4a";
  std::string error;
  auto writer = AacFileWriter::Create(path, 44100, 1, 96000, &error);
  ASSERT_NE(writer, nullptr) << error;
  // Pieces that are not a multiple of the encoder's frame.
  ASSERT_TRUE(WriteTone(*writer, 1.0, 441));
  // Exact, since 100 pieces of 441 make 44100 frames, and samples count as soon as they are
  // queued.
  EXPECT_DOUBLE_EQ(writer->writtenSeconds(), 1.0);
  ASSERT_TRUE(writer->finish());
  // The null pointer is not read: a finished writer returns before it looks at the samples.
  EXPECT_FALSE(writer->write(nullptr, 0));

  const std::optional<MediaFileFacts> facts = ReadMediaFileFacts(path);
  ASSERT_TRUE(facts.has_value());
  EXPECT_TRUE(facts->hasAudio);
  EXPECT_FALSE(facts->hasVideo);
  EXPECT_EQ(facts->audioCodec, "aac");
  EXPECT_EQ(facts->sampleRate, 44100);
  EXPECT_EQ(facts->channels, 1);
  // A frame of 1024 samples lasts about 23 ms, so padding may shift the length by a little.
  EXPECT_NEAR(facts->duration, 1.0, 0.1);

  // The player knows the length before it plays.
  auto player = MakeAudioPlayer(path);
  ASSERT_NE(player, nullptr);
  EXPECT_NEAR(player->duration(), 1.0, 0.1);
  EXPECT_FALSE(player->isPlaying());
}

TEST(AacFileWriterTest, AWriterLetGoOfUnfinishedStillLeavesACompleteFile) {
  qtest::TempDir dir("aac_writer");
  const std::string path = dir.path() + "/a.m4a";
  {
    auto writer = AacFileWriter::Create(path, 44100, 1, 64000);
    ASSERT_NE(writer, nullptr);
    // One buffer of silence, as the generated test audio is.
    std::vector<int16_t> silence(44100, 0);
    // 44100 samples are 43 frames of 1024 and 68 more; those 68 are still queued when the scope
    // ends, and the destructor has to encode them.
    ASSERT_TRUE(writer->write(silence.data(), silence.size()));
  }
  const std::optional<MediaFileFacts> facts = ReadMediaFileFacts(path);
  ASSERT_TRUE(facts.has_value());
  EXPECT_NEAR(facts->duration, 1.0, 0.1);
}

TEST(AacFileWriterTest, FilesThatCannotBeMadeOrPlayed) {
  qtest::TempDir dir("aac_writer");
  std::string error;
  // The parent directory does not exist, so creating the file fails after the encoder was
  // accepted.
  EXPECT_EQ(AacFileWriter::Create(dir.path() + "/missing/a.m4a", 44100, 1, 96000, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // Refused by the format check; no |error| is passed, which must be allowed.
  EXPECT_EQ(AacFileWriter::Create(dir.path() + "/a.m4a", 44100, 0, 96000), nullptr);

  // A file that exists but holds no sound must fail like an absent one, with no facts and a null
  // player.
  ASSERT_TRUE(qtest::WriteFileText(dir.path() + "/note.m4a", "not sound at all"));
  EXPECT_FALSE(ReadMediaFileFacts(dir.path() + "/note.m4a").has_value());
  EXPECT_EQ(MakeAudioPlayer(dir.path() + "/note.m4a"), nullptr);
  EXPECT_EQ(MakeAudioPlayer(dir.path() + "/absent.m4a"), nullptr);
}

}  // namespace
}  // namespace platform::media
