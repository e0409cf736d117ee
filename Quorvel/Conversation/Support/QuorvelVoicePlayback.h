// The conversation screen's voice playback: one voice at a time through the
// platform's player. A tap on the voice that is playing stops it; any other
// voice stops the one playing and starts, with the audio session set for
// spoken audio. An incoming voice with a stored id is marked played as it
// starts. What cannot be played is told as "无法播放语音". Main thread only.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELVOICEPLAYBACK_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELVOICEPLAYBACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::media {
class AudioPlayer;
}  // namespace platform::media

class QuorvelVoicePlayback : public std::enable_shared_from_this<QuorvelVoicePlayback> {
 public:
  struct Hooks {
    // Records a received voice as played where the messages are kept.
    std::function<void(int64_t messageId)> markPlayed;
    std::function<void(const std::string& text)> showToast;
  };

  static std::shared_ptr<QuorvelVoicePlayback> create(Hooks hooks);
  ~QuorvelVoicePlayback();

  // The voice-play handler: |isOutgoing| and |messageId| are the message's.
  void play(const std::string& fileURL, bool isOutgoing, int64_t messageId);
  void stop();

  // The file playing now.
  const std::optional<std::string>& playingFile() const { return playing_file_; }

  explicit QuorvelVoicePlayback(Hooks hooks) : hooks_(std::move(hooks)) {}

 private:
  void fail();

  Hooks hooks_;
  std::shared_ptr<platform::media::AudioPlayer> player_;
  std::optional<std::string> playing_file_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELVOICEPLAYBACK_H_
