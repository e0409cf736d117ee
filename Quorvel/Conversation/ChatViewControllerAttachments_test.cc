// The conversation screen's attachment panels and sends, headless: a session
// store on the recording fakes, connected and signed in as "me", the pickers
// and location services faked, the app's folders in a fresh temporary root,
// the main queue on the driver's virtual clock. Picked files are read on the
// real global queues, so results are waited for with bounded waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/Conversation/Support/QuorvelContactPickerViewController.h"
#include "Quorvel/Conversation/Support/QuorvelPollComposerViewController.h"
#include "Quorvel/Model/QuorvelCardMessageContent.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "Quorvel/Model/QuorvelUtilities.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image_codec.h"
#include "platform/location/testing/fake_location_manager.h"
#include "platform/media/files/media_file_facts.h"
#include "platform/media/files/video_frame.h"
#include "platform/pickers/testing/fake_pickers.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace {

using platform::foundation::NotificationCenter;
using platform::pickers::testing::FakePickers;
using namespace platform::uikit;
using Panel = ChatViewController::ComposerPanel;
namespace location = platform::location;

// Common ground for the tests below. Each test opens a chat, taps an action, answers the faked
// picker, then reads what reached the store's recording fakes and which toast is up. Calls made on
// the fakes stay open until the test answers them with succeed() or fail(), so a test can look at
// the screen and the files while a send is still under way.
class ChatAttachmentsTest : public ChatScreenSession {
 protected:
  ChatAttachmentsTest() : ChatScreenSession({.timeZone = "", .home = "chat_attachments"}) {}
  // Runs before this class's members are destroyed, so the screens close while the faked pickers
  // and location services are still installed.
  ~ChatAttachmentsTest() override { closeScreens(); }

  // Hides the base class's open(), hence the qualified call. Tests that want the UI-test media set
  // the variable before they call this.
  void open(const QuorvelConversationItem& conversation = Conversation(0, "bob")) {
    ChatScreenSession::open(conversation);
  }
  // Runs the main queue until |ready| (work on the global queues posts its
  // results there); the virtual clock stands still meanwhile.
  bool waitFor(const std::function<bool()>& ready) {
    // Each round first runs the main queue and then asks, so a result posted since the last round
    // is seen at once. The return value is false when the wait runs out, which callers have to
    // check.
    return qtest::WaitUntil([&] {
      driver_.pump();
      return ready();
    });
  }
  // Opens the panel and taps the action with |identifier| on it.
  void choose(const std::string& identifier) {
    // Expects the attachment panel to be closed: the button is a toggle, so with the panel open
    // this tap would shut it and the action would not be found. A failed ASSERT here leaves only
    // this helper, not the calling test.
    ASSERT_TRUE(driver_.tap("attachmentButton"));
    settle();
    ASSERT_TRUE(driver_.tap(identifier)) << identifier;
    // Only the main queue: the clock would run a toast out.
    driver_.pump();
  }
  // Matches the whole text of any toast on screen, not a part of it.
  bool toastShown(const std::string& text) {
    const std::vector<std::string> shown = driver_.toasts();
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  }
  // Lets every toast on screen run out.
  void clearToasts() {
    // Five virtual seconds. Cases that expect the same text as the one before need this, or the
    // old toast would satisfy their check.
    driver_.advance(5);
    driver_.pump();
  }
  // Writes a file for a picker to hand over and returns its path; a second call with the same name
  // replaces the contents. The write is checked with EXPECT because gtest's ASSERT cannot be used
  // in a function that returns a value.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = home_.path() + "/picked/" + name;
    std::filesystem::create_directories(home_.path() + "/picked");
    EXPECT_TRUE(qtest::WriteFileText(path, bytes));
    return path;
  }
  // Counts the sends that go through the bridge since the test began. Polls, contact cards and
  // locations go out through the IM client's "send" instead and are not counted here.
  size_t mediaSends() {
    size_t n = 0;
    for (const char* name :
         {"sendImage", "sendImageData", "sendFile", "sendVideo", "sendVoice", "sendEmojiSticker"}) {
      n += deps_.bridge->log.count(name);
    }
    return n;
  }
  // The content of the latest IM send, taken from its second argument. Null means either that
  // nothing was sent or that the latest message is of another type, so a test that sends several
  // kinds must ask right after each one.
  template <typename Content>
  std::shared_ptr<Content> sentContent() {
    RecordedCall* last = deps_.im.log.last("send");
    if (last == nullptr) return nullptr;
    return std::dynamic_pointer_cast<Content>(last->arg<std::shared_ptr<QuorvelMessageContent>>(1));
  }

  // Keeps a value from the surrounding environment out of the tests, since the variable adds
  // actions to the panel and changes its height. Tests that want it set put their own ScopedEnv on
  // top, which ends before this one does.
  qtest::ScopedEnv uiTestMedia_{"QUORVEL_UI_TEST_MEDIA", std::nullopt};
  FakePickers pickers_;
  // Holds a pointer to pickers_, so it has to be declared after it: members are destroyed in
  // reverse order, and the fake is then uninstalled before it goes away.
  platform::pickers::ScopedPickers installedPickers_{&pickers_};
  location::testing::FakeLocationServices locations_;
};

// Panels -------------------------------------------------------------------

TEST_F(ChatAttachmentsTest, PanelsOpenOneAtATimeAtTheirHeights) {
  open();
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::none);
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  settle();
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::attachment);
  EXPECT_EQ(screen_->attachmentPanelHeight(), 294);  // 13 actions: four rows
  EXPECT_TRUE(driver_.exists("attachment.相机"));

  ASSERT_TRUE(driver_.tap("attachment.表情"));
  settle();
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::emoji);
  EXPECT_EQ(screen_->emojiPickerHeight(), 224);
  // Switching panels must collapse the old one fully: no height left, and none of its buttons to
  // be found.
  EXPECT_EQ(screen_->attachmentPanelHeight(), 0);
  EXPECT_FALSE(driver_.exists("attachment.相机"));

  // The attachment button takes over from the emoji picker in one go, and
  // closes the panel on its second tap.
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  settle();
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::attachment);
  EXPECT_EQ(screen_->emojiPickerHeight(), 0);
  EXPECT_FALSE(driver_.exists("emoji.\U0001F600"));
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  settle();
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::none);
  EXPECT_FALSE(driver_.exists("attachment.相机"));

  // Typing closes an open picker; sending text closes the sticker picker.
  choose("attachment.贴纸");
  EXPECT_EQ(screen_->stickerPickerHeight(), 224);
  ASSERT_TRUE(driver_.typeText("messageComposer", "你好"));
  settle();
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::none);
  EXPECT_FALSE(driver_.exists("sticker.\U0001F602"));
  // Asked once at the end, so it covers every opening, switch and closing above.
  EXPECT_TRUE(driver_.constraintFaults().empty());
}

// The test actions need one more row: 360 is 66 above the 294 of the four-row panel.
TEST_F(ChatAttachmentsTest, WithTheTestMediaThePanelIsFiveRowsHigh) {
  qtest::ScopedEnv media("QUORVEL_UI_TEST_MEDIA", "1");
  open();
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  settle();
  EXPECT_EQ(screen_->attachmentPanelHeight(), 360);
  EXPECT_TRUE(driver_.exists("attachment.uiTestAudio"));
}

// Picker failures ------------------------------------------------------------

TEST_F(ChatAttachmentsTest, EveryPickerFailureShowsItsToastAndSendsNothing) {
  open();
  // One screen serves all the cases in turn. Each answer is a function so that it runs only after
  // choose() has brought up the picker it replies to.
  struct Case {
    const char* name;
    std::string action;
    std::function<void()> answer;  // the person's pick
    std::string toast;
    bool lingers = false;  // still there 2.5 s on, to be read
  };
  // Nothing is ever written at this path. The cases add an ending that fits the picker, so that
  // the pick gets past the check of its type and fails on reading, which for images has a toast of
  // its own.
  const std::string missing = home_.path() + "/picked/gone";
  // One byte past the limit, so the case sits right at the edge.
  const std::string big = file("big.pdf", "");
  std::filesystem::resize_file(big, platform::pickers::kMaxPickedFileBytes + 1);  // sparse
  const std::vector<Case> cases = {
      {"no camera", "attachment.相机", [] {}, "当前设备无法使用相机"},
      {"image that is no image", "attachment.图片",
       [&] { pickers_.pickPhotos({file("notes.txt", "x")}); }, "无法读取图片"},
      {"image that cannot be read", "attachment.图片",
       [&] { pickers_.pickPhotos({missing + ".png"}); }, "图片读取失败"},
      // Told once, in words, rather than as a failed send with its code.
      {"picture whose bytes draw nothing", "attachment.图片",
       [&] { pickers_.pickPhotos({file("broken.png", "not a picture")}); }, "图片读取失败"},
      {"video that is no video", "attachment.视频",
       [&] { pickers_.pickPhotos({file("still.png", "x")}); }, "无法读取视频"},
      {"video that cannot be read", "attachment.视频",
       [&] { pickers_.pickPhotos({missing + ".mov"}); }, "无法读取视频"},
      {"video that cannot be copied", "attachment.视频",
       [&] {
         // Where the Videos folder should be, a file: no copy can be made.
         const std::string videos = QuorvelUtilities::getDocumentPathWithComponent("Videos");
         // The folder may already exist, and a file cannot be written over a folder. The file then
         // stays in the way for the rest of the test, which the document cases after it do not
         // mind.
         std::filesystem::remove_all(videos);
         qtest::WriteFileText(videos, "in the way");
         pickers_.pickPhotos({file("clip.mov", "movie")});
       },
       "无法读取视频"},
      {"document that cannot be read", "attachment.文件",
       [&] { pickers_.pickDocuments({missing + ".pdf"}); }, "文件读取失败"},
      {"document over the limit", "attachment.文件", [&] { pickers_.pickDocuments({big}); },
       platform::pickers::kPickedFileTooLargeMessage, true},
  };
  // Every round has to end with the panel closed and no toasts, as the next choose() and toast
  // check start from there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    choose(c.action);
    // Does nothing in the camera case: with no camera available, the tap on the action is enough
    // to raise the toast.
    c.answer();
    EXPECT_TRUE(waitFor([&] { return toastShown(c.toast); }));
    if (c.lingers) {
      // The clock stood still during the wait, so these 2.5 seconds count from about the moment
      // the toast appeared.
      driver_.advance(2.5);
      driver_.pump();
      EXPECT_TRUE(toastShown(c.toast));
    }
    // The log is not reset between cases, so zero here also speaks for all the cases before.
    EXPECT_EQ(mediaSends(), 0u);
    EXPECT_EQ(screen_->mediaPickerKind(), std::nullopt);
    clearToasts();
  }
  // Cancelling a pick is no failure.
  choose("attachment.图片");
  // The kind is remembered while the picker is up and has to be empty again after any outcome,
  // cancelling included.
  EXPECT_EQ(screen_->mediaPickerKind(), ChatViewController::MediaPickerKind::image);
  // An empty pick is how the fake reports a cancel.
  ASSERT_TRUE(pickers_.pickPhotos({}));
  settle();
  EXPECT_TRUE(driver_.toasts().empty());
  EXPECT_EQ(screen_->mediaPickerKind(), std::nullopt);
}

// Sends ------------------------------------------------------------------------

TEST_F(ChatAttachmentsTest, PickedImagesAndFilesReachTheStoreAsPicked) {
  open(Conversation(1, "g1"));
  // A picture that draws: one that does not is refused before any send.
  const std::string picture =
      *platform::uikit::UIImagePNGRepresentation(*platform::uikit::UIImage::imageWithCGImage(
          std::make_shared<platform::uikit::CGImage>(4, 4, std::vector<uint8_t>(4 * 4 * 4, 200))));
  choose("attachment.图片");
  ASSERT_EQ(pickers_.presentations.size(), 1u);
  EXPECT_EQ(pickers_.presentations[0].photo.filter, platform::pickers::PhotoFilter::images);
  EXPECT_EQ(pickers_.presentations[0].photo.selectionLimit, 1);
  // Two files are handed over although the limit is one, to show that the screen itself keeps to
  // the first.
  ASSERT_TRUE(pickers_.pickPhotos({file("shot.png", picture), file("second.png", "2")}));
  ASSERT_TRUE(waitFor([&] { return deps_.bridge->log.count("sendImageData") == 1; }));
  RecordedCall* image = deps_.bridge->log.last("sendImageData");
  EXPECT_EQ(image->arg<std::string>(0), picture) << "only the first pick";
  // The conversation's type and id, as given to open() above: 1 and "g1".
  EXPECT_EQ(image->arg<int64_t>(1), 1);
  EXPECT_EQ(image->arg<std::string>(2), "g1");
  // The reply comes only now, so the toast that follows belongs to the store's answer and not to
  // the pick. The code 9 is not part of the text shown.
  image->fail(9);
  driver_.pump();
  EXPECT_TRUE(toastShown("图片发送失败"));
  clearToasts();

  choose("attachment.文件");
  ASSERT_EQ(pickers_.presentations.size(), 2u);
  EXPECT_EQ(pickers_.presentations[1].kind, FakePickers::Kind::document);
  EXPECT_FALSE(pickers_.presentations[1].document.allowsMultipleSelection);
  // The name is outside ASCII on purpose: it must reach the bridge unchanged, along with the
  // bytes.
  ASSERT_TRUE(pickers_.pickDocuments({file("季度报告.pdf", "%PDF-1.7 report")}));
  ASSERT_TRUE(waitFor([&] { return deps_.bridge->log.count("sendFile") == 1; }));
  RecordedCall* sent = deps_.bridge->log.last("sendFile");
  EXPECT_EQ(sent->arg<std::string>(0), "季度报告.pdf");
  EXPECT_EQ(sent->arg<std::string>(1), "%PDF-1.7 report");
  sent->succeed({});
  driver_.pump();
  EXPECT_TRUE(toastShown("文件已发送"));
  clearToasts();

  // Disconnected, the store refuses and says why; the screen says what failed.
  store_->connectionState.set("连接中");
  choose("attachment.文件");
  ASSERT_TRUE(pickers_.pickDocuments({file("later.txt", "later")}));
  EXPECT_TRUE(waitFor([&] { return toastShown("文件发送失败"); }));
  // The two messages live in different places: the reason in the store's errorMessage, what failed
  // in the screen's toast.
  EXPECT_EQ(store_->errorMessage.get(), "IM 服务尚未连接");
  // Still the one send from the report above, so the refusal came before the bridge was called.
  EXPECT_EQ(deps_.bridge->log.count("sendFile"), 1u);
}

// The bridge is given a path rather than bytes, so the file behind it has to outlast the pick.
// That is why the movie is copied first.
TEST_F(ChatAttachmentsTest, APickedVideoIsCopiedToTheAccountsVideosAndSentFromThere) {
  open();
  const std::string picked = file("holiday clip.mov", "movie bytes");
  choose("attachment.视频");
  ASSERT_EQ(pickers_.presentations.size(), 1u);
  EXPECT_EQ(pickers_.presentations[0].photo.filter, platform::pickers::PhotoFilter::videos);
  // Read after choose(), which may move the virtual clock, and before the pick. waitFor() leaves
  // the clock alone, so the copy's name can be foretold to the millisecond.
  const int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                             driver_.clock().WallNow().time_since_epoch())
                             .count();
  ASSERT_TRUE(pickers_.pickPhotos({picked}));
  ASSERT_TRUE(waitFor([&] { return deps_.bridge->log.count("sendVideo") == 1; }));
  RecordedCall* video = deps_.bridge->log.last("sendVideo");
  const std::string copy = video->arg<std::string>(0);
  // The time in front keeps apart two picks of the same file made at different moments; the
  // original name, space included, follows it.
  EXPECT_EQ(copy, QuorvelUtilities::getDocumentPathWithComponent("Videos") + "/" +
                      std::to_string(millis) + "-holiday clip.mov");
  EXPECT_EQ(qtest::ReadFileText(copy), "movie bytes");
  // Even a failed send keeps the copy, unlike the generated test movie further down, which is
  // deleted once its send is over.
  video->fail(3);
  driver_.pump();
  EXPECT_TRUE(toastShown("视频发送失败"));
  EXPECT_TRUE(std::filesystem::exists(copy)) << "the copy stays";
  EXPECT_TRUE(std::filesystem::exists(picked)) << "the person's file is left alone";
}

TEST_F(ChatAttachmentsTest, CameraPhotosGoOutAsTakenAndACancelSendsNothing) {
  // Without this the action ends in the "no camera" toast and no picker comes up to be answered.
  pickers_.cameraAvailable = true;
  open();
  choose("attachment.相机");
  // A null photo stands for a cancel.
  ASSERT_TRUE(pickers_.takePhoto(nullptr));
  settle();
  EXPECT_EQ(mediaSends(), 0u);
  EXPECT_TRUE(driver_.toasts().empty());

  choose("attachment.相机");
  auto photo = UIImage::imageWithCGImage(std::make_shared<CGImage>(4, 3));
  ASSERT_TRUE(pickers_.takePhoto(photo));
  // The photo is already in memory, with no file to read on another queue, so settle() is enough
  // here and no bounded wait is needed.
  settle();
  RecordedCall* sent = deps_.bridge->log.last("sendImage");
  ASSERT_NE(sent, nullptr);
  // Compares pointers: the very image object that the camera gave is passed on, through sendImage
  // and not as encoded data through sendImageData.
  EXPECT_EQ(sent->arg<std::shared_ptr<UIImage>>(0), photo);
}

TEST_F(ChatAttachmentsTest, PollsContactCardsAndStickersReachTheStore) {
  // Set before the picker opens. Amy is the only contact, so the tap on row {0, 0} further down
  // can only mean her.
  store_->contacts.set({[] {
    QuorvelContactItem amy;
    amy.userId = "amy";
    amy.displayName = "Amy";
    return amy;
  }()});
  open();

  choose("attachment.投票");
  settle();
  // The composer is presented inside a navigation controller, so it has to be dug out of the sheet
  // before the test can press its create button.
  auto sheet =
      std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
  ASSERT_TRUE(sheet);
  auto poll =
      std::dynamic_pointer_cast<QuorvelPollComposerViewController>(sheet->topViewController());
  ASSERT_TRUE(poll);
  ASSERT_TRUE(driver_.typeText("pollComposerQuestion", "午饭吃什么"));
  ASSERT_TRUE(driver_.typeText("pollComposerOption.0", "面"));
  ASSERT_TRUE(driver_.typeText("pollComposerOption.1", "饭"));
  poll->createTapped();
  settle();
  auto content = sentContent<QuorvelPollMessageContent>();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->question, "午饭吃什么");
  EXPECT_EQ(content->options, (std::vector<std::string>{"面", "饭"}));
  // Answered only after the content was read. The next sentContent() looks at the latest send,
  // which will then be the card.
  deps_.im.log.last("send")->fail(5);
  driver_.pump();
  EXPECT_TRUE(toastShown("投票发送失败"));
  clearToasts();

  choose("attachment.联系人");
  settle();
  ASSERT_TRUE(driver_.tapRow("contactPicker", {0, 0}));
  settle();
  auto card = sentContent<QuorvelCardMessageContent>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->targetId, "amy");
  EXPECT_FALSE(screen_->presentedViewController()) << "the picker closed itself";
  // The reply's type has to be the one this call expects, a pair of 64-bit integers; the value 7
  // is arbitrary.
  deps_.im.log.last("send")->succeed(std::make_pair<int64_t, int64_t>(7, 7));
  driver_.pump();
  EXPECT_TRUE(toastShown("名片已发送"));
  clearToasts();

  choose("attachment.贴纸");
  // The heart is two code points, U+2764 and the variation selector U+FE0F. Both must arrive,
  // since dropping the second would change how the heart is drawn.
  ASSERT_TRUE(driver_.tap("sticker.\u2764\uFE0F"));
  settle();
  RecordedCall* sticker = deps_.bridge->log.last("sendEmojiSticker");
  ASSERT_NE(sticker, nullptr);
  EXPECT_EQ(sticker->arg<std::string>(0), "\u2764\uFE0F");
  // The picker closes as soon as the sticker is on its way, before the reply. In the refused case
  // below it stays open.
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::none);
  sticker->fail(2);
  driver_.pump();
  EXPECT_TRUE(toastShown("贴纸发送失败"));
}

// Builds and shows its screen by hand instead of through open(), then calls the sticker action and
// the send directly, with no taps. The refusal therefore has to come from the send itself and not
// from a button that is missing or disabled.
TEST_F(ChatAttachmentsTest, AStickerInAChannelTheUserDoesNotOwnIsRefused) {
  screen_ = std::make_shared<ChatViewController>(store_, Conversation(3, "c1"), false);
  navigation_ = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  driver_.show(navigation_);
  navigation_->pushViewController(screen_, false);
  settle();
  screen_->handleAttachmentAction(QuorvelAttachmentPanelView::Action::sticker);
  settle();
  screen_->sendSticker("\U0001F44D");
  driver_.pump();
  EXPECT_TRUE(toastShown("仅频道所有者可以发布消息"));
  // The refusal comes before the bridge, so there is no failed send to report as well.
  EXPECT_EQ(mediaSends(), 0u);
  EXPECT_EQ(screen_->shownComposerPanel(), Panel::sticker) << "the panel stays open";
}

TEST_F(ChatAttachmentsTest, ALocationGoesOutWithItsNameAndPictureAndThePickerCloses) {
  // Has to be set before the location picker opens, so that its manager starts out authorized.
  locations_.initialStatus = location::AuthorizationStatus::authorizedWhenInUse;
  open();
  choose("attachment.位置");
  settle();
  ASSERT_TRUE(screen_->presentedViewController());
  ASSERT_EQ(locations_.managers.size(), 1u);
  location::Location fix;
  fix.coordinate = {30.2590, 120.1388};
  fix.horizontalAccuracy = 30;
  // The order matters: the position comes first, and only then is there a geocoder request to
  // answer with the place's name, which becomes the message's title.
  locations_.managers.back()->deliver({fix});
  driver_.pump();
  location::Placemark place;
  place.name = "西湖";
  ASSERT_TRUE(locations_.geocoders.back()->answer({place}));
  settle();
  ASSERT_TRUE(driver_.tap("sendLocationButton"));
  ASSERT_TRUE(waitFor([&] { return sentContent<QuorvelLocationMessageContent>() != nullptr; }));
  auto content = sentContent<QuorvelLocationMessageContent>();
  EXPECT_EQ(content->title, "西湖");
  // An ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(content->coordinate.has_value());
  EXPECT_DOUBLE_EQ(content->coordinate->latitude, 30.2590);
  EXPECT_DOUBLE_EQ(content->coordinate->longitude, 120.1388);
  EXPECT_NE(content->thumbnail(), nullptr);
  settle();
  EXPECT_FALSE(screen_->presentedViewController());
  // The picker is gone by now, so the failure has to be told on the chat screen itself.
  deps_.im.log.last("send")->fail(4);
  driver_.pump();
  EXPECT_TRUE(toastShown("位置发送失败"));
}

// UI-test media --------------------------------------------------------------

TEST_F(ChatAttachmentsTest, TheTestPictureHasItsSizeAndColours) {
  struct Case {
    double scale;
    int width, height;
  };
  // The picture is 240 by 160 points, so a scale of 2 gives 480 by 320 pixels.
  for (const Case& c : {Case{1, 240, 160}, Case{2, 480, 320}}) {
    SCOPED_TRACE(c.scale);
    const std::optional<std::string> jpeg = ChatViewController::uiTestImageJPEG(c.scale);
    ASSERT_TRUE(jpeg.has_value());
    // FF D8 is the marker that opens every JPEG stream.
    EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
    auto image = ImageWithData(*jpeg);
    ASSERT_TRUE(image);
    const CGImage& bitmap = *image->CGImage();
    // The size is asserted first because the samples below index straight into the bitmap.
    ASSERT_EQ(bitmap.width(), c.width);
    ASSERT_EQ(bitmap.height(), c.height);
    // Takes points and scales them to pixels: (206, 126) at scale 2 reads pixel (412, 252). JPEG
    // is lossy, hence the 6 steps of leeway in each channel.
    const auto near = [&](double x, double y, int r, int g, int b) {
      const uint8_t* p = bitmap.pixel(int(x * c.scale), int(y * c.scale));
      return std::abs(p[0] - r) <= 6 && std::abs(p[1] - g) <= 6 && std::abs(p[2] - b) <= 6;
    };
    // The blue ground, and the near-white card inset by 28 points.
    EXPECT_TRUE(near(8, 8, 13, 110, 253));
    EXPECT_TRUE(near(20, 80, 13, 110, 253));
    EXPECT_TRUE(near(230, 150, 13, 110, 253));
    // With an inset of 28 the card spans 28 to 212 across and 28 to 132 down. (34, 34) and (206,
    // 126) lie 6 points inside opposite corners, while (20, 80) above lies 8 points outside the
    // left edge.
    EXPECT_TRUE(near(120, 80, 236, 243, 255));
    EXPECT_TRUE(near(34, 34, 236, 243, 255));
    EXPECT_TRUE(near(206, 126, 236, 243, 255));
  }
}

TEST_F(ChatAttachmentsTest, TheTestActionsSendTheirGeneratedMedia) {
  qtest::ScopedEnv media("QUORVEL_UI_TEST_MEDIA", "1");
  open();
  choose("attachment.uiTestImage");
  // The picture and the text file are sent by the time choose() returns, whereas the sound below
  // has to be waited for.
  RecordedCall* image = deps_.bridge->log.last("sendImageData");
  ASSERT_NE(image, nullptr);
  auto picture = ImageWithData(image->arg<std::string>(0));
  ASSERT_TRUE(picture);
  // The expected width is in pixels, 240 points times the screen's scale, because the image
  // decoded from plain data carries no scale of its own.
  EXPECT_EQ(picture->size().width, 240 * UIScreen::main().scale());

  choose("attachment.uiTestFile");
  RecordedCall* fixture = deps_.bridge->log.last("sendFile");
  ASSERT_NE(fixture, nullptr);
  EXPECT_EQ(fixture->arg<std::string>(0), "quorvel-ui-test.txt");
  EXPECT_EQ(fixture->arg<std::string>(1), "Quorvel native file upload fixture");

  // The generated sound lives until its send is over, whatever the result.
  choose("attachment.uiTestAudio");
  ASSERT_TRUE(waitFor([&] { return deps_.bridge->log.count("sendVoice") == 1; }));
  RecordedCall* voice = deps_.bridge->log.last("sendVoice");
  const std::string sound = voice->arg<std::string>(0);
  EXPECT_EQ(std::filesystem::path(sound).parent_path(),
            std::filesystem::path(home_.path() + "/tmp"));
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  EXPECT_EQ(std::filesystem::path(sound).filename().string().rfind("quorvel-ui-test-", 0), 0u);
  EXPECT_EQ(std::filesystem::path(sound).extension(), ".m4a");
  EXPECT_EQ(voice->arg<int64_t>(1), 1);
  // Also shows that the file is still there while the send is open; it must be gone only after the
  // reply below.
  EXPECT_GT(std::filesystem::file_size(sound), 0u);
  voice->fail(1);
  driver_.pump();
  EXPECT_FALSE(std::filesystem::exists(sound));
  EXPECT_TRUE(toastShown("音频发送失败"));
}

TEST_F(ChatAttachmentsTest, TheTestVideoIsTwoPicturesHalfASecondApart) {
  const std::string path = home_.path() + "/test-video.mov";
  ASSERT_TRUE(ChatViewController::writeUITestVideo(path));
  const std::optional<platform::media::MediaFileFacts> facts =
      platform::media::ReadMediaFileFacts(path);
  ASSERT_TRUE(facts.has_value());
  // A QuickTime brand; brands are four characters long, so this one is padded with two spaces.
  EXPECT_EQ(facts->majorBrand, "qt  ");
  EXPECT_EQ(facts->videoCodec, "h264");
  EXPECT_FALSE(facts->hasAudio);
  EXPECT_EQ(facts->width, 160);
  EXPECT_EQ(facts->height, 120);
  EXPECT_EQ(facts->videoFrames, 2);
  // Two frames of half a second each make one second.
  EXPECT_NEAR(facts->duration, 1.0, 1e-3);

  struct Case {
    double at;
    int r, g, b;  // the ground
  };
  // The card: white at 0.92 over the ground.
  const auto card = [](int ground) { return int(std::lround(255 * 0.92 + ground * 0.08)); };
  // One moment from each half of the movie, to meet both pictures. On the first ground, 13, 110,
  // 253, the card comes to 236, 243, 255: for the red, 255 * 0.92 + 13 * 0.08 = 235.64, rounded
  // up. On the second it is 236, 248, 253.
  for (const Case& c : {Case{0.1, 13, 110, 253}, Case{0.75, 14, 165, 233}}) {
    SCOPED_TRACE(c.at);
    auto frame = platform::media::CopyVideoFrame(path, std::chrono::duration<double>(c.at));
    ASSERT_NE(frame, nullptr);
    const CGImage& bitmap = *frame->CGImage();
    ASSERT_EQ(bitmap.width(), 160);
    ASSERT_EQ(bitmap.height(), 120);
    const auto near = [&](int x, int y, int r, int g, int b) {
      // Video compression shifts colours too, and here 8 steps per channel are allowed for it.
      const uint8_t* p = bitmap.pixel(x, y);
      return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
    };
    // The ground around the card, and the card inset by 24 pixels.
    EXPECT_TRUE(near(8, 8, c.r, c.g, c.b));
    EXPECT_TRUE(near(12, 60, c.r, c.g, c.b));
    EXPECT_TRUE(near(150, 110, c.r, c.g, c.b));
    EXPECT_TRUE(near(80, 108, c.r, c.g, c.b));
    // An inset of 24 puts the card at 24 to 136 across and 24 to 96 down. (30, 30) and (130, 90)
    // are 6 pixels inside its corners, and (80, 108) above is 12 pixels below it.
    EXPECT_TRUE(near(80, 60, card(c.r), card(c.g), card(c.b)));
    EXPECT_TRUE(near(30, 30, card(c.r), card(c.g), card(c.b)));
    EXPECT_TRUE(near(130, 90, card(c.r), card(c.g), card(c.b)));
  }
}

TEST_F(ChatAttachmentsTest, TheTestVideoGoesOutAsAPickedOneAndIsGoneOnceItsSendIsOver) {
  qtest::ScopedEnv media("QUORVEL_UI_TEST_MEDIA", "1");
  open();
  struct Case {
    bool fails;
    bool toast;
  };
  std::vector<std::string> sent;
  // The failing send comes first, so the second round also shows that a success raises no failure
  // toast once the old one has run out.
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.fails);
    clearToasts();
    // The log keeps the first round's call, so each round waits for one more than it found.
    const size_t before = deps_.bridge->log.count("sendVideo");
    choose("attachment.uiTestVideo");
    ASSERT_TRUE(waitFor([&] { return deps_.bridge->log.count("sendVideo") == before + 1; }));
    RecordedCall* video = deps_.bridge->log.last("sendVideo");
    const std::string movie = video->arg<std::string>(0);
    sent.push_back(movie);
    EXPECT_EQ(std::filesystem::path(movie).parent_path(),
              std::filesystem::path(home_.path() + "/tmp"));
    const std::string name = std::filesystem::path(movie).filename().string();
    EXPECT_EQ(name.rfind("quorvel-ui-test-", 0), 0u);
    EXPECT_EQ(std::filesystem::path(movie).extension(), ".mov");
    // "quorvel-ui-test-", a UUID of 36 characters, ".mov".
    EXPECT_EQ(name.size(), 16u + 36u + 4u);
    // Read before the reply, while the movie still exists. It must be a finished file by the time
    // the bridge gets its path.
    const std::optional<platform::media::MediaFileFacts> facts =
        platform::media::ReadMediaFileFacts(movie);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->videoFrames, 2);
    EXPECT_FALSE(toastShown("视频生成失败"));

    if (c.fails) {
      video->fail(3);
    } else {
      video->succeed({});
    }
    driver_.pump();
    EXPECT_FALSE(std::filesystem::exists(movie));
    // Checks both ways: the toast has to be there after a failure and absent after a success.
    EXPECT_EQ(toastShown("视频发送失败"), c.toast);
  }
  EXPECT_NE(sent[0], sent[1]) << "each movie has a name of its own";
}

TEST_F(ChatAttachmentsTest, ATestVideoThatCannotBeWrittenShowsItsToastAndLeavesNoFile) {
  qtest::ScopedEnv media("QUORVEL_UI_TEST_MEDIA", "1");
  open();
  // The temporary folder is a plain file, so no movie can be made in it.
  const std::string tmp = home_.path() + "/tmp";
  // Done after open(), so the screen starts with its usual folders and only the making of the
  // movie meets the obstacle.
  std::filesystem::remove_all(tmp);
  ASSERT_TRUE(qtest::WriteFileText(tmp, "not a folder"));
  choose("attachment.uiTestVideo");
  ASSERT_TRUE(waitFor([&] { return toastShown("视频生成失败"); }));
  EXPECT_EQ(deps_.bridge->log.count("sendVideo"), 0u);
  EXPECT_EQ(qtest::ReadFileText(tmp), "not a folder");
  // Searches the whole root and not just the temporary folder, so a partly written movie left
  // anywhere under it would be found. Here npos means that the name does not begin with the
  // prefix.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind("quorvel-ui-test-", 0), std::string::npos)
        << entry.path();
  }
}

// Screenshots --------------------------------------------------------------

TEST_F(ChatAttachmentsTest, Screenshots) {
  // The pictures are kept to be looked at; the test asks only that each one was stored and
  // compares no pixels.
  open();
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-attachment-panel").empty());
  ASSERT_TRUE(driver_.tap("attachment.贴纸"));
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-sticker-picker").empty());
  // The emoji action sits on the attachment panel, so the way from one picker to the other leads
  // back through it.
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  settle();
  ASSERT_TRUE(driver_.tap("attachment.表情"));
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-emoji-picker").empty());
}

// The same panel with its fifth row, for which the variable must again be set before the screen
// opens.
TEST_F(ChatAttachmentsTest, ScreenshotWithTheTestMedia) {
  qtest::ScopedEnv media("QUORVEL_UI_TEST_MEDIA", "1");
  open();
  ASSERT_TRUE(driver_.tap("attachmentButton"));
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("chat-attachment-panel-test-media").empty());
}

}  // namespace
