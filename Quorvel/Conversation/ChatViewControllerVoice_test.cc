// Voice messages on the conversation screen, headless: the recorder, the
// player and the audio session are the platform's fakes, so recordings last
// exactly as long as the driver's virtual clock moves; the app's folders lie
// in a fresh root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/testing/fake_audio_devices.h"
#include "platform/media/testing/fake_audio_session.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using platform::foundation::NotificationCenter;
using namespace platform::uikit;
namespace media = platform::media;
using Kind = QuorvelMessageContentKind::Case;
using PressEnd = quorvel::testing::UIKitDriver::PressEnd;

// Milliseconds since 1970. voiceMessage adds one minute per message id, so message 2 is sent 60000
// ms after message 1 and the list order follows the ids.
constexpr int64_t kVoiceMorning = 1741568400000;

// The target "bob" is also the sender voiceMessage gives to received messages, so they come from
// the other side of this chat.
QuorvelConversationItem Chat() {
  QuorvelConversationItem item;
  item.conversationType = 0;
  item.targetId = "bob";
  item.title = "鲍勃";
  return item;
}

// The fakes are members here and the screen belongs to the base class, so construction and
// teardown order matter: the screens have to go while the fakes still exist.
class ChatVoiceTest : public ChatScreenSession {
 protected:
  // Taking the address of session_ here works because it is declared before sessionOverride_ and
  // is therefore built first. Screens are pushed later, in open, so they find the fake session in
  // place.
  ChatVoiceTest()
      : ChatScreenSession({.timeZone = "", .home = "chat_voice"}), sessionOverride_(&session_) {}
  // Closes the screens in this destructor and not later: the members are destroyed before the base
  // class, and a closing screen still stops its recorder, its player and the audio session.
  ~ChatVoiceTest() override { closeScreens(); }

  // Pushes a new screen on each call, so a table test can call it once per case to start with a
  // fresh composer. Messages default to none, which is enough for recording.
  void open(std::vector<QuorvelDisplayMessage> messages = {}) {
    push(Chat(), std::move(messages));
    driver_.resizeWindow(390, 844);
    settle();
  }
  // Moves the clock by exactly |seconds|, as a recording lasts.
  void hold(double seconds) {
    driver_.advance(seconds);
    driver_.pump();
  }
  // Reads the label whether or not the bar is on screen. The cancel test relies on this to see
  // that the text no longer changes once the bar is gone.
  std::string barTime() const { return screen_->voiceRecordingView()->durationLabel->text(); }
  std::string pauseLabel() const {
    return screen_->voiceRecordingView()->pauseButton->accessibilityLabel();
  }
  // The newest recorder made, or null when there is none. The fake's list keeps finished
  // recorders, so stops and path can still be read after the screen has dropped its own pointer.
  std::shared_ptr<media::testing::FakeAudioRecorder> recorder() const {
    return devices_.recorders.empty() ? nullptr : devices_.recorders.back();
  }
  // Counts since the log was last cleared, so a test that sends in a loop compares with the count
  // taken before.
  size_t voiceSends() const { return deps_.bridge->log.count("sendVoice"); }
  // The store's latest voice send succeeds.
  void completeVoiceSend() {
    // A failed ASSERT in a helper returns from the helper only; the test that called it goes on.
    RecordedCall* call = deps_.bridge->log.last("sendVoice");
    ASSERT_NE(call, nullptr);
    call->succeed({});
    settle();
  }
  // The temporary stream closes at the end of its statement, so the file is complete before its
  // path is returned. The content is no real audio, as the fake player needs none.
  std::string voiceFile(const std::string& name) {
    const std::string path = home_.path() + "/" + name;
    std::ofstream(path) << "aac";
    return path;
  }
  // The id sets the other numbers: message 2 gets uid 1002 and a time 120000 ms after
  // kVoiceMorning. playVoiceMessage later decides from messageId, isOutgoing and contentKind
  // whether the voice may be marked played.
  QuorvelDisplayMessage voiceMessage(int64_t messageId, bool outgoing, const std::string& path) {
    QuorvelDisplayMessage m;
    m.id = "message:" + std::to_string(messageId);
    m.messageId = messageId;
    m.messageUid = 1000 + messageId;
    m.senderUserId = outgoing ? "me" : "bob";
    m.senderDisplayName = outgoing ? "我" : "鲍勃";
    m.sentAt = kVoiceMorning + messageId * 60000;
    m.isOutgoing = outgoing;
    m.status = 1;
    m.contentKind = Kind::audio;
    m.contentTitle = "语音";
    m.contentSubtitle = "3\"";
    m.mediaFilePath = path;
    return m;
  }

  // Must stay above sessionOverride_, which holds its address: members are destroyed in reverse
  // order, so the override ends before the fake it points to.
  media::testing::FakeAudioSession session_;
  media::ScopedAudioSession sessionOverride_;
  media::testing::FakeAudioDevices devices_;
};

// Recording -------------------------------------------------------------------

TEST_F(ChatVoiceTest, ARecordingUnderHalfASecondIsDiscardedOthersGoOutRoundedUp) {
  open();
  struct Case {
    double seconds;
    std::optional<int64_t> sentDuration;  // none: discarded
  } cases[] = {{0.4, std::nullopt}, {0.6, 1}, {2.1, 3}};
  // 0.4 s is below the 0.5 s limit and is dropped. 0.6 s rounds up to 1 and 2.1 s to 3, so the
  // duration sent is whole seconds and never 0.
  for (const Case& c : cases) {
    const size_t before = voiceSends();
    ASSERT_TRUE(driver_.tap("sendMessageButton")) << c.seconds;
    ASSERT_NE(recorder(), nullptr);
    ASSERT_TRUE(screen_->isVoiceRecording()) << c.seconds;
    const std::string path = recorder()->path();
    hold(c.seconds);
    ASSERT_TRUE(driver_.tap("voiceSendButton")) << c.seconds;
    EXPECT_FALSE(screen_->isVoiceRecording());
    EXPECT_EQ(recorder()->stops, 1);
    if (!c.sentDuration) {
      EXPECT_EQ(voiceSends(), before) << c.seconds;
      EXPECT_FALSE(std::filesystem::exists(path)) << c.seconds;
      continue;
    }
    ASSERT_EQ(voiceSends(), before + 1) << c.seconds;
    RecordedCall* call = deps_.bridge->log.last("sendVoice");
    EXPECT_EQ(call->arg<std::string>(0), path);
    EXPECT_EQ(call->arg<int64_t>(1), *c.sentDuration) << c.seconds;
    completeVoiceSend();
    EXPECT_TRUE(std::filesystem::exists(path)) << "a sent voice keeps its file";
    EXPECT_TRUE(driver_.toasts().empty());
  }
  // The recorder was made as voices are kept: AAC at 44.1 kHz, one channel,
  // high quality, a file named by the time in the account's Audio folder.
  const media::AudioRecorderSettings settings = recorder()->settings;
  EXPECT_EQ(settings.sampleRate, 44100);
  EXPECT_EQ(settings.channels, 1);
  EXPECT_EQ(settings.quality, media::AudioQuality::high);
  const std::filesystem::path file = recorder()->path();
  EXPECT_EQ(file.extension(), ".m4a");
  EXPECT_EQ(file.parent_path().filename(), "Audio");
  EXPECT_EQ(file.stem().string().find_first_not_of("0123456789"), std::string::npos);
  // Entry 0 is the discarded recording; 1 and 2 are the two that were sent. Their names differ
  // because the name is the main queue's clock in milliseconds, which hold moved on between the
  // starts.
  EXPECT_NE(devices_.recorders[1]->path(), devices_.recorders[2]->path());
  ASSERT_FALSE(session_.categories.empty());
  EXPECT_EQ(session_.categories[0].category, media::AudioSessionCategory::record);
  EXPECT_EQ(session_.categories[0].mode, media::AudioSessionMode::measurement);
  EXPECT_EQ(session_.categories[0].options, unsigned(media::kAudioSessionDuckOthers));
  // Finishing deactivates the session and asks for other apps to be notified, so audio that was
  // ducked for the recording can return to its level.
  EXPECT_FALSE(session_.isActive);
  EXPECT_TRUE(session_.lastNotifiedOthers);
}

TEST_F(ChatVoiceTest, TapStartsARecordingTheBarPausesResumesAndCancels) {
  QuorvelDisplayMessage quoted = voiceMessage(1, false, voiceFile("q.m4a"));
  open({quoted});
  screen_->setQuoteDraft(quoted);
  settle();
  ASSERT_TRUE(screen_->quoteDraft());

  // startVoiceRecording clears the quote before it looks at the permission, so the draft goes even
  // if no recording follows.
  ASSERT_TRUE(driver_.tap("sendMessageButton"));
  settle();
  EXPECT_FALSE(screen_->quoteDraft()) << "recording drops the quote";
  EXPECT_TRUE(driver_.exists("voiceRecordingView"));
  EXPECT_FALSE(driver_.exists("sendMessageButton")) << "the bar sends a tapped recording";
  EXPECT_EQ(screen_->composerInputHeight(), ChatViewController::voiceRecordingInputHeight);
  EXPECT_EQ(barTime(), "00:00:00");
  EXPECT_EQ(pauseLabel(), "暂停录音");
  hold(1.5);
  // The bar refreshes on a timer that ticks once a second and shows whole seconds with the
  // fraction dropped, so 1.5 s reads as 1.
  EXPECT_EQ(barTime(), "00:00:01");

  ASSERT_TRUE(driver_.tap("voicePauseButton"));
  EXPECT_TRUE(screen_->isVoiceRecordingPaused());
  EXPECT_EQ(pauseLabel(), "继续录音");
  // The timer keeps ticking through the pause, but the bar shows the recorder's own time, which
  // stands at 1.5 s.
  hold(10);
  EXPECT_EQ(barTime(), "00:00:01") << "a pause does not count";
  ASSERT_TRUE(driver_.tap("voicePauseButton"));
  EXPECT_FALSE(screen_->isVoiceRecordingPaused());
  EXPECT_EQ(pauseLabel(), "暂停录音");
  // This adds 3722 s to the 1.5 s before the pause, 3723.5 s recorded in all. 3723 is 1 * 3600 + 2
  // * 60 + 3, hence 01:02:03.
  hold(3723 - 1.5 + 0.5);
  EXPECT_EQ(barTime(), "01:02:03");

  // A recorder that will not go on leaves the recording paused.
  ASSERT_TRUE(driver_.tap("voicePauseButton"));
  // The tap before this paused the recorder, so the next one takes the resume branch. There
  // record() returns false, the paused flag keeps its value and the toast appears.
  recorder()->refuseRecord = true;
  ASSERT_TRUE(driver_.tap("voicePauseButton"));
  EXPECT_TRUE(screen_->isVoiceRecordingPaused());
  EXPECT_EQ(pauseLabel(), "继续录音");
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"无法继续录音"});

  const std::string path = recorder()->path();
  // The recording is over an hour long, so it is the cancel and not the length limit that deletes
  // the file.
  ASSERT_TRUE(driver_.tap("voiceCancelButton"));
  settle();
  EXPECT_FALSE(screen_->isVoiceRecording());
  EXPECT_EQ(voiceSends(), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(driver_.exists("voiceRecordingView"));
  EXPECT_TRUE(driver_.exists("sendMessageButton"));
  EXPECT_EQ(screen_->sendButton()->accessibilityLabel(), "录音");
  EXPECT_EQ(screen_->composerInputHeight(), ChatViewController::normalComposerInputHeight);
  EXPECT_FALSE(session_.isActive);
  // The timer went with the recording.
  hold(5);
  EXPECT_EQ(barTime(), "01:02:03");
}

TEST_F(ChatVoiceTest, TheSendButtonsTouchUpFinishesATapStartedRecording) {
  open();
  // Calls the handler directly because the bar replaces the button during a tapped recording, and
  // the driver would find nothing to tap for the second call.
  screen_->handleSendButton();
  ASSERT_TRUE(screen_->isVoiceRecording());
  hold(2);
  screen_->handleSendButton();
  EXPECT_FALSE(screen_->isVoiceRecording());
  ASSERT_EQ(voiceSends(), 1u);
  // Exactly 2 s stays 2: rounding up changes only a time with a fraction.
  EXPECT_EQ(deps_.bridge->log.last("sendVoice")->arg<int64_t>(1), 2);
  EXPECT_EQ(devices_.recorders.size(), 1u);
}

TEST_F(ChatVoiceTest, HoldingTheButtonRecordsUntilTheRelease) {
  open();
  // Released: sent once, and the release's touch-up starts nothing.
  ASSERT_TRUE(driver_.longPress("sendMessageButton", 1.28));
  settle();
  EXPECT_FALSE(screen_->isVoiceRecording());
  ASSERT_EQ(voiceSends(), 1u);
  // The press is recognized after 0.28 s, so a hold of 1.28 s records 1 s.
  EXPECT_EQ(deps_.bridge->log.last("sendVoice")->arg<int64_t>(1), 1);
  // A second recorder would mean that the touch-up after the release was taken for a tap.
  // suppressNextSendButtonTap_ is set at the release to swallow it.
  EXPECT_EQ(devices_.recorders.size(), 1u);
  completeVoiceSend();

  // Taken away: discarded.
  ASSERT_TRUE(driver_.longPress("sendMessageButton", 3, PressEnd::cancelled));
  settle();
  EXPECT_FALSE(screen_->isVoiceRecording());
  EXPECT_EQ(voiceSends(), 1u);
  ASSERT_EQ(devices_.recorders.size(), 2u);
  // About 2.7 s had been recorded, well over the limit, so the file is gone because the gesture
  // ended as cancelled.
  EXPECT_FALSE(std::filesystem::exists(devices_.recorders[1]->path()));

  // A later tap is a tap again; a press shorter than a long press is one.
  ASSERT_TRUE(driver_.longPress("sendMessageButton", 0.2));
  settle();
  EXPECT_TRUE(screen_->isVoiceRecording());
  // 0.2 s is under the 0.28 s threshold, so the gesture never begins and the touch-up counts as a
  // tap. It also shows that the suppression left by the earlier presses has been lifted.
  EXPECT_EQ(devices_.recorders.size(), 3u);

  // With text typed the press sends the text and records nothing.
  ASSERT_TRUE(driver_.tap("voiceCancelButton"));
  // With text in the field the long press handler returns before its switch. It neither records
  // nor suppresses the touch-up, which is then free to send the text.
  ASSERT_TRUE(driver_.typeText("messageComposer", "好的"));
  settle();
  ASSERT_TRUE(driver_.longPress("sendMessageButton", 1));
  settle();
  EXPECT_EQ(devices_.recorders.size(), 3u);
  EXPECT_EQ(deps_.im.log.count("send"), 1u);
}

TEST_F(ChatVoiceTest, RecordPermission) {
  // The field grants matters only when the permission is undetermined, and soundInput only when it
  // is denied, where it picks between the two toasts. requests counts how often the system was
  // asked.
  struct Case {
    const char* name;
    media::RecordPermission permission;
    bool soundInput;
    bool grants;
    bool longPress;
    std::vector<std::string> toasts;
    bool records;
    int requests;
  } cases[] = {
      {"denied", media::RecordPermission::denied, true, false, false,
       {"请在系统设置中允许麦克风权限"}, false, 0},
      {"no sound input at all", media::RecordPermission::denied, false, false, false,
       {ChatViewController::kNoMicrophoneText}, false, 0},
      {"refused on asking", media::RecordPermission::undetermined, true, false, false,
       {"需要麦克风权限才能发送语音"}, false, 1},
      {"granted on asking by a tap records at once", media::RecordPermission::undetermined, true,
       true, false, {}, true, 1},
      {"granted on asking by a long press asks to press again",
       media::RecordPermission::undetermined, true, true, true, {"麦克风已授权，请再次长按录音"},
       false, 1},
      {"granted", media::RecordPermission::granted, true, true, false, {}, true, 0},
      {"granted, held", media::RecordPermission::granted, true, true, true, {}, true, 0},
  };
  for (const Case& c : cases) {
    session_.permission = c.permission;
    session_.soundInput = c.soundInput;
    session_.grantsRequest = c.grants;
    session_.permissionRequests = 0;
    devices_.recorders.clear();
    deps_.bridge->log.clear();
    open();
    if (c.longPress) {
      // When the permission is granted during the hold, nothing is recorded, yet the release still
      // suppresses its touch-up. Without that the touch-up would start a recording by tap and the
      // case would count one recorder.
      ASSERT_TRUE(driver_.longPress("sendMessageButton", 1)) << c.name;
    } else {
      ASSERT_TRUE(driver_.tap("sendMessageButton")) << c.name;
    }
    driver_.pump();
    EXPECT_EQ(driver_.toasts(), c.toasts) << c.name;
    EXPECT_EQ(session_.permissionRequests, c.requests) << c.name;
    // A held recording was sent at the release; a tapped one still runs.
    EXPECT_EQ(devices_.recorders.size(), c.records ? 1u : 0u) << c.name;
    EXPECT_EQ(screen_->isVoiceRecording(), c.records && !c.longPress) << c.name;
    // A hold of 1 s leaves about 0.72 s of sound, above the 0.5 s limit, so the release sends it
    // instead of dropping it.
    EXPECT_EQ(voiceSends(), c.records && c.longPress ? 1u : 0u) << c.name;
    driver_.advance(3);  // the toasts go
  }
}

TEST_F(ChatVoiceTest, AStartThatFailsLeavesNoRecorderNoFileAndTheSessionInactive) {
  // The flags follow the order of the start: category, activation, making the recorder, record().
  // Each case fails one step, and the steps after it are not reached.
  struct Case {
    const char* name;
    bool refuseCategory, refuseActivation, refuseRecorder, refuseRecord;
  } cases[] = {
      {"category", true, false, false, false},
      {"activation", false, true, false, false},
      {"no recorder", false, false, true, false},
      {"recorder does not start", false, false, false, true},
  };
  open();
  for (const Case& c : cases) {
    session_.refuseCategory = c.refuseCategory;
    session_.refuseActivation = c.refuseActivation;
    std::string madePath;
    // As the system's recorder, it makes its file before it records.
    media::ScopedAudioRecorderFactory refusing(
        [&](const std::string& path, const media::AudioRecorderSettings& settings) {
          if (c.refuseRecorder) return std::shared_ptr<media::AudioRecorder>();
          std::ofstream(path) << "";
          madePath = path;
          auto made = std::make_shared<media::testing::FakeAudioRecorder>(path, settings);
          // The recorder exists and its file is written, but record() returns false. This is the
          // one case where the failed start has a file to delete.
          made->refuseRecord = c.refuseRecord;
          return std::shared_ptr<media::AudioRecorder>(made);
        });
    ASSERT_TRUE(driver_.tap("sendMessageButton")) << c.name;
    EXPECT_FALSE(screen_->isVoiceRecording()) << c.name;
    EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"无法开始录音"}) << c.name;
    ASSERT_FALSE(session_.activations.empty());
    // The failure path deactivates the session whichever step failed, so the last call is a
    // deactivation even where the category was refused and activation was never tried.
    EXPECT_FALSE(session_.activations.back()) << c.name;
    EXPECT_FALSE(session_.isActive) << c.name;
    EXPECT_TRUE(driver_.exists("sendMessageButton")) << c.name;
    // madePath is filled only when the factory gets as far as writing the file. The first two
    // cases never call it and the third returns null first.
    EXPECT_EQ(madePath.empty(), !c.refuseRecord) << c.name;
    EXPECT_TRUE(madePath.empty() || !std::filesystem::exists(madePath)) << c.name;
    driver_.advance(3);
  }
}

// A failed message of the IM side keeps pointing at the recording for its
// retry; a send refused before that leaves the file to nobody.
TEST_F(ChatVoiceTest, AFailedSendSaysSoAndKeepsTheRecordingOnlyWhereItsRetryNeedsIt) {
  open();
  // Refused by the store while the link is down, and failed by the IM side.
  for (bool connected : {false, true}) {
    // The screen compares this text when the recording is finished, so it has to be set before the
    // send button is tapped. Any text other than the connected one makes a failed send delete its
    // file.
    store_->connectionState.set(connected ? "正常连接" : "正在连接");
    ASSERT_TRUE(driver_.tap("sendMessageButton"));
    const std::string path = recorder()->path();
    hold(1);
    ASSERT_TRUE(driver_.tap("voiceSendButton"));
    // With the link down the store reports the failure itself, so there is no bridge call to fail;
    // only the connected case has to answer one.
    if (connected) deps_.bridge->log.last("sendVoice")->fail(-9);
    driver_.pump();
    EXPECT_EQ(std::filesystem::exists(path), connected) << connected;
    EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"语音发送失败"}) << connected;
    driver_.advance(3);
  }
}

TEST_F(ChatVoiceTest, LeavingTheScreenDiscardsTheRecordingAndStopsPlayback) {
  open({voiceMessage(1, false, voiceFile("in.m4a"))});
  ASSERT_TRUE(driver_.tap("voiceMessagePlayButton"));
  ASSERT_EQ(devices_.players.size(), 1u);
  ASSERT_TRUE(driver_.tap("sendMessageButton"));
  ASSERT_TRUE(screen_->isVoiceRecording());
  const std::string path = recorder()->path();
  hold(2);
  // Covering the screen ends its voice work through endVoiceOnDisappear, which finishes the
  // recording as a cancel. The 2 s recorded would otherwise be long enough to send.
  navigation_->pushViewController(std::make_shared<UIViewController>(), false);
  settle();
  EXPECT_FALSE(screen_->isVoiceRecording());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(voiceSends(), 0u);
  EXPECT_FALSE(devices_.players[0]->isPlaying());
  EXPECT_FALSE(screen_->playingAudioPath());
}

// Playback --------------------------------------------------------------------

TEST_F(ChatVoiceTest, ATapPlaysAVoiceASecondTapStopsItAndOnlyReceivedOnesAreMarkedPlayed) {
  struct Case {
    const char* name;
    bool outgoing;
    bool marked;
  } cases[] = {{"received", false, true}, {"own", true, false}};
  for (const Case& c : cases) {
    // Players and calls are cleared for each case, so the counts below belong to this case alone.
    devices_.players.clear();
    deps_.im.log.clear();
    const std::string path = voiceFile(std::string(c.name) + ".m4a");
    open({voiceMessage(7, c.outgoing, path)});
    ASSERT_TRUE(driver_.tap("voiceMessagePlayButton")) << c.name;
    ASSERT_EQ(devices_.players.size(), 1u) << c.name;
    EXPECT_TRUE(devices_.players[0]->isPlaying());
    EXPECT_EQ(devices_.players[0]->path(), path);
    // The message carries a plain path, while the playing file is reported as a file URL. The two
    // forms must not be compared without the prefix.
    EXPECT_EQ(screen_->playingAudioPath(), "file://" + path);
    EXPECT_EQ(deps_.im.log.count("setMediaMessagePlayed"), c.marked ? 1u : 0u) << c.name;
    if (c.marked) {
      EXPECT_EQ(deps_.im.log.last("setMediaMessagePlayed")->arg<int64_t>(0), 7);
    }
    ASSERT_TRUE(driver_.tap("voiceMessagePlayButton")) << c.name;
    EXPECT_FALSE(devices_.players[0]->isPlaying()) << c.name;
    EXPECT_FALSE(screen_->playingAudioPath()) << c.name;
    EXPECT_EQ(devices_.players.size(), 1u) << "the second tap only stops";
  }
}

TEST_F(ChatVoiceTest, AnotherVoiceTakesOverAndAFileOfAnotherKindIsNotMarked) {
  const std::string a = voiceFile("a.m4a");
  const std::string b = voiceFile("b.m4a");
  QuorvelDisplayMessage document = voiceMessage(3, false, voiceFile("c.m4a"));
  // A received message that is not audio is treated by playVoiceMessage like the user's own, so it
  // can be played but is not marked.
  document.contentKind = Kind::file;
  open({voiceMessage(1, false, a), voiceMessage(2, false, b), document});
  screen_->playVoiceMessage("file://" + a, 1);
  screen_->playVoiceMessage("file://" + b, 2);
  ASSERT_EQ(devices_.players.size(), 2u);
  EXPECT_FALSE(devices_.players[0]->isPlaying());
  EXPECT_TRUE(devices_.players[1]->isPlaying());
  EXPECT_EQ(screen_->playingAudioPath(), "file://" + b);
  screen_->playVoiceMessage("file://" + home_.path() + "/c.m4a", 3);
  // The two marks belong to messages 1 and 2; playing message 3 adds none.
  EXPECT_EQ(deps_.im.log.count("setMediaMessagePlayed"), 2u);
  // The end of the file lets it go.
  hold(devices_.playerDuration);
  EXPECT_FALSE(screen_->playingAudioPath());
}

TEST_F(ChatVoiceTest, AVoiceThatCannotPlaySaysSo) {
  open({voiceMessage(1, false, voiceFile("a.m4a"))});
  session_.refuseActivation = true;
  ASSERT_TRUE(driver_.tap("voiceMessagePlayButton"));
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"无法播放语音"});
  EXPECT_FALSE(screen_->playingAudioPath());
  // A voice that failed to start must stay unplayed for the IM side, so the mark depends on
  // playback having begun.
  EXPECT_EQ(deps_.im.log.count("setMediaMessagePlayed"), 0u);
}

// Screenshots -----------------------------------------------------------------

TEST_F(ChatVoiceTest, Screenshots) {
  // One received and one own voice, so the pictures show both kinds of message above the recording
  // bar.
  open({voiceMessage(1, false, voiceFile("a.m4a")), voiceMessage(2, true, voiceFile("b.m4a"))});
  ASSERT_TRUE(driver_.tap("sendMessageButton"));
  hold(5.5);
  settle();
  EXPECT_EQ(barTime(), "00:00:05");
  EXPECT_FALSE(driver_.keepScreenshot("chat-voice-recording").empty());
  ASSERT_TRUE(driver_.tap("voicePauseButton"));
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-voice-recording-paused").empty());
  EXPECT_TRUE(driver_.faults().empty());
  EXPECT_TRUE(driver_.takeConstraintFaults().empty());
}

}  // namespace
