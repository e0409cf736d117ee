/*
 * Drives the story composer through its controls, with pickers, media uploads and the publish call
 * replaced by fakes that record what they get. A test signs in if it needs a user, calls open(),
 * types or picks, publishes, and then answers the recorded calls by hand, so it can look at the
 * screen between any two steps. Nothing moves on without the driver: queued main-queue work runs
 * when pumped, and transitions end when finishAnimations() is called. Uploads are logged by
 * deps_.im and publishes by api_, which is why the two are checked in different logs.
 */
#include "Quorvel/Discovery/QuorvelStoryComposerViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Discovery/DiscoveryScreenTest.h"
#include "Quorvel/Discovery/QuorvelStoryPhotoType.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/image_codec.h"
#include "platform/media/testing/test_video.h"
#include "platform/pickers/testing/fake_pickers.h"
#include "platform/uikit/alert_controller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using namespace platform::uikit;
using platform::pickers::testing::FakePickers;

// Fills every channel with 255, then overwrites each fourth byte from index 0, the red one. Side
// 16 gives 16 * 16 * 4 = 1024 bytes, and red 200 makes each pixel (200, 255, 255, 255).
std::shared_ptr<UIImage> SolidSquare(int side, uint8_t red) {
  std::vector<uint8_t> rgba(size_t(side) * side * 4, 255);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(side, side, std::move(rgba)));
}

// The user id matches the "A" the tests sign in with, so the reply reads as the user's own story.
QuorvelStory Published(const std::string& id) {
  QuorvelStory story;
  story.storyId = id;
  story.userId = "A";
  return story;
}

// Member order matters: pickers_ points at fake_ and is declared after it, so the override is
// removed before the fake is destroyed.
class ComposerTest : public DiscoveryScreenTest {
 protected:
  ComposerTest() : files_("story_composer"), pickers_(&fake_) {
    api_ = std::make_shared<RecordingAPIClient>(
        AppEnvironment{AppEnvironment::Flavor::development, "https://api.example.test"});
  }
  // The test's own client holds calls that hold the store's tasks.
  ~ComposerTest() override {
    // The pump comes after the clear so that work released by the dropped calls runs while the
    // fixture's members still exist.
    api_->log.clear();
    driver_.pump();
  }
  // Call signIn() first when the test needs a user; without it the composer runs logged out. root_
  // stays underneath, so its presentedViewController() turning null shows that the composer
  // closed.
  void open() {
    store_->apiClient.set({api_});
    root_ = std::make_shared<UIViewController>();
    show(root_);
    composer_ = std::make_shared<QuorvelStoryComposerViewController>(store_);
    root_->present(std::make_shared<UINavigationController>(composer_), false);
    driver_.finishAnimations();
  }
  // Runs the main queue until |done|, while the picked file is read off it.
  bool pumpUntil(const std::function<bool()>& done) {
    // Pumping inside the condition is needed because the result of the background read is
    // delivered on the main queue; waiting alone would never see it.
    return qtest::WaitUntil([&] {
      driver_.pump();
      return done();
    });
  }
  // The flag decides the encoding and the name is taken as given, so a test can write PNG bytes
  // under a .jpeg name.
  std::string photoFile(const std::string& name, bool png) {
    const std::shared_ptr<UIImage> image = SolidSquare(16, 200);
    const std::string bytes =
        png ? *UIImagePNGRepresentation(*image) : *UIImageJPEGRepresentation(*image, 0.9);
    const std::string path = files_.path() + "/" + name;
    qtest::WriteFileText(path, bytes);
    return path;
  }
  std::string videoFile() {
    const std::string path = files_.path() + "/clip.mp4";
    platform::media::testing::TestVideo video;
    video.colour = [](int) { return platform::media::testing::Rgb{0, 0, 1}; };
    EXPECT_TRUE(platform::media::testing::WriteTestVideo(path, video));
    return path;
  }
  // Segment 1 is photo and 2 is video. The view has to be loaded first or the driver would have no
  // control to find.
  void choose(int segment) {
    composer_->view();  // loaded
    std::dynamic_pointer_cast<UISegmentedControl>(driver_.find("storyComposerContentTypeControl"))
        ->selectSegment(segment);
    driver_.pump();
  }
  // Lets what the answers resumed run, transitions included.
  void settle() {
    // The first pump runs completions that may start a transition, finishAnimations() ends it, and
    // the second pump runs whatever its end queued.
    driver_.pump();
    driver_.finishAnimations();
    driver_.pump();
  }
  bool publishEnabled() const { return composer_->publishItem()->isEnabled(); }
  // Empty both when no alert is up and when the alert has no message, so a non-empty result can
  // serve as the condition to wait for.
  std::string alertMessage() const {
    auto alert = std::dynamic_pointer_cast<UIAlertController>(composer_->presentedViewController());
    return alert && alert->message() ? *alert->message() : "";
  }
  // The latest upload, or null before the first. Once a video has been answered and the queue
  // pumped, this means its thumbnail, so look it up again after each step.
  RecordedCall* upload() { return deps_.im.log.last("uploadMedia"); }

  qtest::TempDir files_;
  FakePickers fake_;
  platform::pickers::ScopedPickers pickers_;
  std::shared_ptr<RecordingAPIClient> api_;
  std::shared_ptr<UIViewController> root_;
  std::shared_ptr<QuorvelStoryComposerViewController> composer_;
};

TEST(StoryPhotoTypeTest, NamedByTheBytes) {
  EXPECT_EQ(StoryPhotoExtension(std::string("\xFF\xD8\xFF\xE0", 4)), ".jpg");
  EXPECT_EQ(StoryPhotoExtension(std::string("\x89PNG\r\n\x1a\n....", 12)), ".png");
  EXPECT_EQ(StoryPhotoExtension("GIF89a...."), ".gif");
  // The length is passed because the size field holds NUL bytes, which would end a plain literal
  // after five characters.
  EXPECT_EQ(StoryPhotoExtension(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), ".webp");
  // The literal is split because the f of ftyp is a hex digit and would be read as part of \x18.
  EXPECT_EQ(StoryPhotoExtension(std::string("\0\0\0\x18"
                                            "ftypheic",
                                            12)),
            ".heic");
  // Two bytes are too short for the longer signatures and match no short one, so the default
  // applies.
  EXPECT_EQ(StoryPhotoExtension("??"), ".jpg");
}

TEST_F(ComposerTest, TextStoryIsTrimmedAndLivesADay) {
  signIn("A");
  open();
  EXPECT_EQ(driver_.text("storyComposerHelperLabel"),
            "文字最多 2,000 字\n动态将在 24 小时后自动过期");
  // Spaces and a newline trim to nothing, which counts as no text: publish stays disabled and the
  // placeholder stays up.
  ASSERT_TRUE(driver_.typeText("storyComposerTextView", "  \n "));
  driver_.pump();
  EXPECT_FALSE(publishEnabled());
  EXPECT_TRUE(driver_.exists("storyComposerPlaceholder"));
  ASSERT_TRUE(driver_.typeText("storyComposerTextView", "今天天气很好 ☀️"));
  driver_.pump();
  EXPECT_TRUE(publishEnabled());
  EXPECT_FALSE(driver_.exists("storyComposerPlaceholder"));
  // Laid out again and again, the text keeps its room in the card.
  for (int i = 0; i < 3; ++i) composer_->viewDidLayoutSubviews();
  EXPECT_EQ(driver_.find("storyComposerTextView")->frame().width, 310);
  EXPECT_FALSE(driver_.keepScreenshot("story_composer_text").empty());

  // Two quick taps start one publish.
  composer_->publish();
  composer_->publish();
  driver_.pump();
  EXPECT_EQ(api_->log.count("publishStory"), 1u);
  // A text story uploads nothing, so the bar has nothing to show.
  EXPECT_FALSE(driver_.exists("storyComposerProgressView"));
  const auto& request = api_->log.last("publishStory")->arg<QuorvelStoryPublishRequest>(0);
  // Kinds go out as 0 for text, 1 for photo and 2 for video; the audience as 0 for friends and 1
  // for the user alone.
  EXPECT_EQ(request.contentType, 0);
  EXPECT_EQ(request.text, "今天天气很好 ☀️");
  EXPECT_EQ(request.mediaUrl, std::nullopt);
  EXPECT_EQ(request.ttlSeconds, 86400);
  EXPECT_EQ(request.visibility, 0);
  api_->log.last("publishStory")->succeed(Published("s1"));
  settle();
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  ASSERT_EQ(store_->stories.get().size(), 1u);
  EXPECT_EQ(store_->stories.get().front().storyId, "s1");
}

// The audience button names the audience chosen last, whichever way.
TEST_F(ComposerTest, TheAudienceButtonNamesTheChosenAudience) {
  signIn("A");
  open();
  EXPECT_EQ(driver_.text("storyComposerAudienceButton"), "好友可见 · 24 小时");
  const struct {
    const char* action;
    const char* title;
  } choices[] = {{"仅自己可见", "仅自己可见 · 24 小时"},
                 {"仅自己可见", "仅自己可见 · 24 小时"},
                 {"好友可见", "好友可见 · 24 小时"}};
  // The repeated row checks that choosing the current audience again keeps the title; the last row
  // goes back to the default.
  for (const auto& choice : choices) {
    SCOPED_TRACE(choice.action);
    ASSERT_TRUE(driver_.tap("storyComposerAudienceButton"));
    driver_.finishAnimations();
    ASSERT_TRUE(driver_.fireAlertAction(choice.action));
    driver_.finishAnimations();
    EXPECT_EQ(driver_.text("storyComposerAudienceButton"), choice.title);
  }
}

TEST_F(ComposerTest, LoggedOutTheAlertSaysSoAndTheTextStays) {
  open();
  ASSERT_TRUE(driver_.typeText("storyComposerTextView", "你好"));
  driver_.pump();
  composer_->publish();
  settle();
  EXPECT_EQ(alertMessage(), "请先登录后发布动态");
  EXPECT_FALSE(composer_->isPublishing());
  // Blank text would disable the button, so this also shows that the typed text is still there.
  EXPECT_TRUE(publishEnabled());
}

TEST_F(ComposerTest, PhotoUploadFillsThreeQuartersOfTheBar) {
  signIn("A");
  open();
  // Typed before the switch to photo, to check below that the request carries no text.
  ASSERT_TRUE(driver_.typeText("storyComposerTextView", "不会发出去"));
  choose(1);
  // Choosing the photo kind opens the picker for images at once.
  ASSERT_EQ(fake_.presentations.size(), 1u);
  EXPECT_EQ(fake_.presentations[0].photo.filter, platform::pickers::PhotoFilter::images);
  EXPECT_EQ(fake_.presentations[0].photo.selectionLimit, 1);
  ASSERT_TRUE(fake_.pickPhotos({photoFile("picked.jpeg", true)}));
  ASSERT_TRUE(pumpUntil([&] { return composer_->hasSelectedMedia(); }));
  // A PNG is named one, whatever the file was called.
  ASSERT_TRUE(composer_->selectedMediaFileName());
  const std::string name = *composer_->selectedMediaFileName();
  EXPECT_EQ(name.substr(0, 6), "story-");
  EXPECT_TRUE(platform::foundation::IsUuidString(name.substr(6, 36)));
  // The name is "story-" (6 characters) and a UUID (36), so the ending starts at 42.
  EXPECT_EQ(name.substr(42), ".png");
  EXPECT_TRUE(publishEnabled());
  EXPECT_TRUE(driver_.exists("storyComposerMediaPreview"));
  EXPECT_FALSE(driver_.exists("storyComposerVideoBadge"));
  EXPECT_EQ(driver_.text("storyComposerHelperLabel"),
            "可以重新选择媒体\n动态将在 24 小时后自动过期");

  composer_->publish();
  driver_.pump();
  ASSERT_NE(upload(), nullptr);
  EXPECT_EQ(upload()->arg<std::string>(0), name);
  // This code is the upload's own, not the story's contentType: a photo is 1 in both, but a video
  // is 3 here and 2 in the publish request.
  EXPECT_EQ(upload()->arg<int32_t>(2), 1);
  EXPECT_TRUE(driver_.exists("storyComposerProgressView"));
  deps_.im.lastProgress(50, 100);
  driver_.pump();
  // Half of the upload's three-quarter share: 0.5 * 0.75.
  EXPECT_DOUBLE_EQ(composer_->progressView()->progress(), 0.375);
  deps_.im.lastProgress(100, 100);
  driver_.pump();
  EXPECT_DOUBLE_EQ(composer_->progressView()->progress(), 0.75);
  upload()->succeed(std::optional<std::string>("https://cdn.example.test/p.png"));
  driver_.pump();
  // Still one upload: a photo has no thumbnail to send, so the publish follows directly and the
  // bar rests at 0.75.
  EXPECT_EQ(deps_.im.log.count("uploadMedia"), 1u);
  ASSERT_NE(api_->log.last("publishStory"), nullptr);
  const auto& request = api_->log.last("publishStory")->arg<QuorvelStoryPublishRequest>(0);
  EXPECT_EQ(request.contentType, 1);
  EXPECT_EQ(request.text, std::nullopt);
  EXPECT_EQ(request.mediaUrl, "https://cdn.example.test/p.png");
  EXPECT_EQ(request.thumbnailUrl, std::nullopt);
  EXPECT_EQ(request.ttlSeconds, 86400);
  EXPECT_DOUBLE_EQ(composer_->progressView()->progress(), 0.75);
  api_->log.last("publishStory")->succeed(Published("p1"));
  settle();
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(ComposerTest, VideoThenThumbnailFillTheBarAndTheAudienceIsReadLate) {
  signIn("A");
  open();
  choose(2);
  ASSERT_EQ(fake_.presentations.size(), 1u);
  EXPECT_EQ(fake_.presentations[0].photo.filter, platform::pickers::PhotoFilter::videos);
  ASSERT_TRUE(fake_.pickPhotos({videoFile()}));
  ASSERT_TRUE(pumpUntil([&] { return composer_->hasSelectedMedia(); }));
  ASSERT_TRUE(composer_->selectedThumbnailData());
  // The picked file was clip.mp4; a video's upload name ends in .mov all the same.
  EXPECT_EQ(composer_->selectedMediaFileName()->substr(42), ".mov");
  EXPECT_TRUE(driver_.exists("storyComposerVideoBadge"));
  EXPECT_FALSE(driver_.keepScreenshot("story_composer_video").empty());

  composer_->publish();
  driver_.pump();
  EXPECT_EQ(upload()->arg<int32_t>(2), 3);
  deps_.im.lastProgress(1, 2);
  driver_.pump();
  EXPECT_DOUBLE_EQ(composer_->progressView()->progress(), 0.375);
  // The audience chosen while the upload runs is the one sent.
  ASSERT_TRUE(driver_.tap("storyComposerAudienceButton"));
  driver_.finishAnimations();
  ASSERT_TRUE(driver_.fireAlertAction("仅自己可见"));
  driver_.finishAnimations();
  upload()->succeed(std::optional<std::string>("https://cdn.example.test/v.mov"));
  driver_.pump();
  // The thumbnail upload starts only after the video's has succeeded, and the publish waits for
  // both addresses.
  ASSERT_EQ(deps_.im.log.count("uploadMedia"), 2u);
  const std::string thumbName = upload()->arg<std::string>(0);
  EXPECT_EQ(thumbName.substr(0, 16), "story-thumbnail-");
  // "story-thumbnail-" is 16 characters, and 16 + 36 for the UUID puts the ending at 52.
  EXPECT_EQ(thumbName.substr(52), ".jpg");
  EXPECT_EQ(upload()->arg<int32_t>(2), 1);
  EXPECT_EQ(ImageWithData(upload()->arg<std::string>(1)) != nullptr, true);
  deps_.im.lastProgress(1, 2);
  driver_.pump();
  // The video's full share plus half of the thumbnail's: 0.75 + 0.5 * 0.25.
  EXPECT_DOUBLE_EQ(composer_->progressView()->progress(), 0.875);
  upload()->succeed(std::optional<std::string>("https://cdn.example.test/t.jpg"));
  driver_.pump();
  const auto& request = api_->log.last("publishStory")->arg<QuorvelStoryPublishRequest>(0);
  EXPECT_EQ(request.contentType, 2);
  EXPECT_EQ(request.mediaUrl, "https://cdn.example.test/v.mov");
  EXPECT_EQ(request.thumbnailUrl, "https://cdn.example.test/t.jpg");
  EXPECT_EQ(request.visibility, 1);
  EXPECT_EQ(request.ttlSeconds, 86400);

  // A refused publish keeps the video for another try.
  api_->log.last("publishStory")->failWith(QuorvelClientError::transport("网络不可用"));
  settle();
  EXPECT_FALSE(alertMessage().empty());
  EXPECT_TRUE(composer_->hasSelectedMedia());
  EXPECT_FALSE(composer_->isPublishing());
  EXPECT_FALSE(driver_.exists("storyComposerProgressView"));
}

TEST_F(ComposerTest, SwitchingKindsDiscardsMediaAndAFailedUploadKeepsIt) {
  signIn("A");
  open();
  choose(1);
  ASSERT_TRUE(fake_.pickPhotos({photoFile("a.jpg", false)}));
  ASSERT_TRUE(pumpUntil([&] { return composer_->hasSelectedMedia(); }));
  EXPECT_EQ(composer_->selectedMediaFileName()->substr(42), ".jpg");

  // Photo to video: the picker opens for videos; cancelling leaves nothing.
  choose(2);
  ASSERT_EQ(fake_.presentations.size(), 2u);
  ASSERT_TRUE(fake_.pickPhotos({}));
  driver_.pump();
  // The photo was dropped by the switch itself, so cancelling the video picker does not bring it
  // back.
  EXPECT_FALSE(composer_->hasSelectedMedia());
  EXPECT_FALSE(publishEnabled());
  EXPECT_EQ(driver_.text("storyComposerHelperLabel"),
            "选择一张照片或一段视频\n动态将在 24 小时后自动过期");
  // Called directly although the button is disabled, so the composer's own check has to refuse it.
  composer_->publish();
  driver_.finishAnimations();
  EXPECT_EQ(alertMessage(), "请选择照片或视频");
  ASSERT_TRUE(driver_.fireAlertAction("知道了"));
  driver_.finishAnimations();

  // A file that is not a picture is refused and changes nothing.
  choose(1);
  const std::string junk = files_.path() + "/junk.jpg";
  qtest::WriteFileText(junk, "not a picture");
  ASSERT_TRUE(fake_.pickPhotos({junk}));
  ASSERT_TRUE(pumpUntil([&] { return !alertMessage().empty(); }));
  EXPECT_EQ(alertMessage(), "无法读取照片");
  ASSERT_TRUE(driver_.fireAlertAction("知道了"));
  driver_.finishAnimations();
  // Hands over a result without a picker, as the photo kind is already selected and the last
  // picker has been answered.
  composer_->pickerDidFinishPicking({platform::pickers::PickedItem(photoFile("b.jpg", false))});
  ASSERT_TRUE(pumpUntil([&] { return composer_->hasSelectedMedia(); }));

  composer_->publish();
  driver_.pump();
  upload()->fail(-7);
  settle();
  EXPECT_EQ(alertMessage(), "未能完成操作（错误 -7）");
  // A failed upload ends the attempt before any publish request is made.
  EXPECT_EQ(api_->log.count("publishStory"), 0u);
  EXPECT_TRUE(composer_->hasSelectedMedia());
  EXPECT_TRUE(publishEnabled());
}

}  // namespace
