/*
 * Drives the voice message view as a user and its loader would: a test configures the view, taps
 * the real button through the UI driver, then answers the download by hand. A tap ends either in
 * plays, with the path handed to the owner, or in errors, and loads shows whether the loader was
 * asked at all. The two text helpers are static and are checked without a view. Since a fake
 * download stays open until its stored completion is called, a test can reuse or release the view
 * in between and then deliver the answer late.
 */
#include "Quorvel/MessageViews/QuorvelVoiceMessageView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// With a colon, the numbers on either side of the last one count, and seconds stop at 59: "2:75"
// gives 02:59. Without one, the digits are total seconds and carry into minutes: "75" gives 01:15.
// There are no hours, so 3700 seconds show as 61:40, and 5999 (99 * 60 + 59) is the largest total
// that fits; 6000 falls back to 00:00.
TEST(VoiceDurationText, MinutesAndSecondsOfWhatTheTextSays) {
  const struct {
    const char* input;
    const char* shown;
  } cases[] = {
      {"12 秒", "00:12"},
      {"75", "01:15"},
      {"1:30", "01:30"},
      {"2:75", "02:59"},
      {"1:2:3", "02:03"},
      {"-5", "00:05"},
      {"abc", "00:00"},
      {"", "00:00"},
      {"秒", "00:00"},
      {"3700 秒", "61:40"},
      {" 0:07 \n", "00:07"},
      {"-3:20", "00:20"},
      {"x:5", "00:05"},
      {":", "00:00"},
      {"a1b22", "00:01"},
      // A run of digits too long for 64 bits reads as nothing.
      {"99999999999999999999", "00:00"},
      // Lengths past what the label's two places show read as unknown.
      {"9223372036854775807:00", "00:00"},
      {"2147483648 秒", "00:00"},
      {"5999 秒", "99:59"},
      {"6000 秒", "00:00"},
      {"100:00", "00:00"},
  };
  // All cases fail at the same line, so the input is printed to tell them apart.
  for (const auto& c : cases) {
    EXPECT_EQ(QuorvelVoiceMessageView::durationText(c.input), c.shown) << c.input;
  }
}

// The extension comes back without its dot. Text that is no address at all takes the same default
// as an address without an extension.
TEST(VoiceRemoteFileExtension, TheAddressesOwnElseM4a) {
  EXPECT_EQ(QuorvelVoiceMessageView::remoteFileExtension("https://cdn.example.com/v/a.aac"), "aac");
  EXPECT_EQ(QuorvelVoiceMessageView::remoteFileExtension("https://cdn.example.com/v/a"), "m4a");
  EXPECT_EQ(QuorvelVoiceMessageView::remoteFileExtension("not a url"), "m4a");
}

// The media loader as the view sees it: downloads wait for the test to end
// them; addresses in |cached| answer at once, as the loader's cache does.
struct FakeMediaLoader {
  // What the view passed for one download, plus the task it got back, so a test can answer at any
  // later moment and see whether the task was cancelled.
  struct Load {
    std::string url;
    std::string extension;
    std::function<void(std::optional<std::string>)> completion;
    std::shared_ptr<platform::http::HttpTask> task;
  };

  // The returned function keeps a plain pointer to this loader, so the loader has to outlive the
  // view that calls it.
  QuorvelVoiceMessageView::MediaLoad function() {
    return [this](const std::string& url, const std::string& extension,
                  std::function<void(std::optional<std::string>)> completion) {
      if (cached.count(url)) {
        // The completion runs inside the call, so the view has its answer before it receives the
        // null task returned below.
        completion(cached[url]);
        return std::shared_ptr<platform::http::HttpTask>();
      }
      // The task's callback is empty: nothing ends this load until a test calls the stored
      // completion.
      auto task = std::make_shared<platform::http::HttpTask>([] {});
      loads.push_back({url, extension, std::move(completion), task});
      return task;
    };
  }

  std::map<std::string, std::string> cached;
  std::vector<Load> loads;
};

// Puts one view, 300 points wide, on a shown screen. Members are destroyed in reverse order, so
// the loader goes after the screen and the view that hold its function.
class VoiceViewTest : public ::testing::Test {
 protected:
  VoiceViewTest() {
    screen_ = std::make_shared<UIViewController>();
    driver_.show(screen_);
    view_ = std::make_shared<QuorvelVoiceMessageView>(CGRect{16, 80, 300, 32}, loader_.function());
    screen_->view()->addSubview(view_);
  }

  // May be called repeatedly on the same view, as a reused cell would be. plays and errors are not
  // cleared here; they add up over the whole test.
  void show(std::optional<std::string> local, std::optional<std::string> remote,
            bool outgoing = false) {
    view_->configure(
        outgoing, "8 秒", local, remote, [this](const std::string& file) { plays.push_back(file); },
        [this] { ++errors; });
    driver_.pump();
  }
  // Writes a real file, because the view looks at the disk before it plays. The temporary stream
  // closes at the end of its statement, so the bytes are written before the path is returned.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (std::filesystem::path(dir_.path()) / name).string();
    std::ofstream(path) << bytes;
    return path;
  }
  bool tap() { return driver_.tap("voiceMessagePlayButton"); }

  qtest::TempDir dir_{"voice_view"};
  FakeMediaLoader loader_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> screen_;
  std::shared_ptr<QuorvelVoiceMessageView> view_;
  std::vector<std::string> plays;
  int errors = 0;
};

// One view is configured for both sides in turn, so the second half also proves that the first
// side's constraint is switched off again.
TEST_F(VoiceViewTest, RowHugsTheEdgeOfItsSideInItsColours) {
  show(std::nullopt, "https://cdn.example.com/v/a.m4a", true);
  EXPECT_TRUE(view_->contentTrailingConstraint->isActive());
  EXPECT_FALSE(view_->contentLeadingConstraint->isActive());
  // 300 is the view's own width: the frame is in the view's coordinates, so its x of 16 on the
  // screen plays no part.
  EXPECT_NEAR(view_->contentStack->frame().maxX(), 300, 0.5);
  EXPECT_EQ(view_->durationLabel->textColor(), UIColor::white());
  EXPECT_EQ(view_->durationLabel->backgroundColor(), UIColor::white().withAlphaComponent(0.16));
  EXPECT_EQ(view_->durationLabel->text(), "00:08");
  EXPECT_EQ(view_->accessibilityLabel(), "语音消息，00:08");
  show(std::nullopt, "https://cdn.example.com/v/a.m4a", false);
  EXPECT_TRUE(view_->contentLeadingConstraint->isActive());
  EXPECT_FALSE(view_->contentTrailingConstraint->isActive());
  EXPECT_NEAR(view_->contentStack->frame().x, 0, 0.5);
  EXPECT_EQ(view_->playButton->backgroundColor(), Theme::accent());
  EXPECT_EQ(view_->waveformStack->arrangedSubviews().size(), 17u);
  EXPECT_EQ(view_->waveformStack->arrangedSubviews().at(7)->frame().height, 20);
  EXPECT_EQ(view_->playButton->accessibilityLabel(), "播放语音");
}

// Both a file and an address are given; the empty list of loads shows that the file wins.
TEST_F(VoiceViewTest, LocalFilePlaysAtOnceWithoutDownload) {
  const std::string voice = file("a.m4a", "audio");
  show(voice, "https://cdn.example.com/v/a.m4a");
  ASSERT_TRUE(tap());
  EXPECT_EQ(plays, (std::vector<std::string>{voice}));
  EXPECT_TRUE(loader_.loads.empty());
}

TEST_F(VoiceViewTest, MissingOrEmptyLocalFileFallsBackToTheDownload) {
  for (const std::string& local : {dir_.path() + "/deleted.m4a", file("empty.m4a", "")}) {
    SCOPED_TRACE(local);
    // Dropped so that the count below covers this round alone. The first round's download is never
    // answered, so the second tap works only because configure enables the button again.
    loader_.loads.clear();
    show(local, "https://cdn.example.com/v/b.aac");
    ASSERT_TRUE(tap());
    ASSERT_EQ(loader_.loads.size(), 1u);
    EXPECT_EQ(loader_.loads[0].extension, "aac");
    EXPECT_TRUE(plays.empty());
  }
}

// The address is trimmed before it reaches the loader, and its last part has no extension, hence
// "m4a".
TEST_F(VoiceViewTest, DownloadDisablesTheButtonThenPlaysAndLaterTapsPlayTheFile) {
  show(std::nullopt, "  https://cdn.example.com/v/c\n");
  ASSERT_TRUE(tap());
  ASSERT_EQ(loader_.loads.size(), 1u);
  EXPECT_EQ(loader_.loads[0].url, "https://cdn.example.com/v/c");
  EXPECT_EQ(loader_.loads[0].extension, "m4a");
  EXPECT_FALSE(view_->playButton->isEnabled());
  EXPECT_NE(view_->remoteMediaTask, nullptr);
  // The file must really exist with some bytes: the second tap checks the path kept from the
  // download and would otherwise load again.
  const std::string cached = file("c.m4a", "audio");
  loader_.loads[0].completion(cached);
  EXPECT_TRUE(view_->playButton->isEnabled());
  EXPECT_EQ(view_->remoteMediaTask, nullptr);
  EXPECT_EQ(plays, (std::vector<std::string>{cached}));
  ASSERT_TRUE(tap());
  EXPECT_EQ(plays.size(), 2u);
  EXPECT_EQ(loader_.loads.size(), 1u);
}

TEST_F(VoiceViewTest, FailedDownloadEnablesTheButtonAndReportsIt) {
  show(std::nullopt, "https://cdn.example.com/v/d.m4a");
  ASSERT_TRUE(tap());
  loader_.loads[0].completion(std::nullopt);
  EXPECT_TRUE(view_->playButton->isEnabled());
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(plays.empty());
}

// With the completion running first, a view that stored its task or disabled its button after the
// call would be stuck; both are checked once the tap is over.
TEST_F(VoiceViewTest, CachedAnswerPlaysBeforeTheLoaderReturns) {
  const std::string cached = file("e.m4a", "audio");
  loader_.cached["https://cdn.example.com/v/e.m4a"] = cached;
  show(std::nullopt, "https://cdn.example.com/v/e.m4a");
  ASSERT_TRUE(tap());
  EXPECT_EQ(plays, (std::vector<std::string>{cached}));
  EXPECT_TRUE(view_->playButton->isEnabled());
  EXPECT_EQ(view_->remoteMediaTask, nullptr);
}

// An address of blanks trims to nothing and counts as none. The button stays enabled and gets
// another spoken label, and each of the two taps reports one error.
TEST_F(VoiceViewTest, NoAddressReportsTheMediaError) {
  show(std::nullopt, " \n ");
  EXPECT_EQ(view_->playButton->accessibilityLabel(), "语音消息");
  ASSERT_TRUE(tap());
  show(std::nullopt, std::nullopt);
  ASSERT_TRUE(tap());
  EXPECT_EQ(errors, 2);
  EXPECT_TRUE(loader_.loads.empty());
}

TEST_F(VoiceViewTest, ReuseDuringADownloadLeavesTheButtonEnabledAndReportsNothing) {
  const std::string address = "https://cdn.example.com/v/f.m4a";
  // Reused, configured for another message, or again for the same one: the
  // cancelled download's late answer (none, as the loader gives it) is not
  // the view's any more.
  const std::function<void()> reuses[] = {
      [&] { view_->resetForReuse(); },
      [&] { show(std::nullopt, "https://cdn.example.com/v/other.m4a"); },
      [&] { show(std::nullopt, address); },
  };
  // errors and plays must stay empty over all three rounds, so one late answer getting through in
  // any of them fails the test.
  for (const auto& reuse : reuses) {
    loader_.loads.clear();
    show(std::nullopt, address);
    ASSERT_TRUE(tap());
    ASSERT_EQ(loader_.loads.size(), 1u);
    reuse();
    EXPECT_TRUE(loader_.loads[0].task->cancelRequested());
    EXPECT_TRUE(view_->playButton->isEnabled());
    EXPECT_EQ(view_->remoteMediaTask, nullptr);
    // The answer arrives after the reuse, when its serial is no longer the current one.
    loader_.loads[0].completion(std::nullopt);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(plays.empty());
  }
  // And the view works as before for the message it shows now.
  ASSERT_TRUE(tap());
  // The last round showed the same address again, so loads[0] is the cancelled download and
  // loads[1] the one this tap started.
  ASSERT_EQ(loader_.loads.size(), 2u);
  loader_.loads[1].completion(file("f.m4a", "audio"));
  EXPECT_EQ(plays.size(), 1u);
}

TEST_F(VoiceViewTest, ReleasedViewCancelsItsDownload) {
  show(std::nullopt, "https://cdn.example.com/v/g.m4a");
  ASSERT_TRUE(tap());
  // Held here so the task can still be asked after the view is gone.
  auto task = loader_.loads[0].task;
  // The superview shares ownership of the view, so both references must go before it is destroyed.
  view_->removeFromSuperview();
  view_.reset();
  EXPECT_TRUE(task->cancelRequested());
  // The stored completion outlives the view, and calling it now must neither reach the view nor
  // report an error.
  loader_.loads[0].completion(std::nullopt);
  EXPECT_EQ(errors, 0);
}

}  // namespace
