// What a tap on a message opens, tapped on the message's row as a person
// does: the previews, the share sheet, the poll's vote and results, and the
// contact card's conversation and friend request.
#include <filesystem>

#include "Quorvel/Conversation/ChatViewControllerTestSession.h"
#include "Quorvel/MessageViews/QuorvelImagePreviewViewController.h"
#include "Quorvel/MessageViews/QuorvelVideoPreviewViewController.h"
#include "Quorvel/Model/QuorvelPollMessageContent.h"
#include "platform/foundation/app_folders.h"
#include "platform/graphics/image_codec.h"
#include "platform/media/testing/fake_video_player_view.h"
#include "platform/sharing/testing/fake_share_service.h"
#include "platform/uikit/alert_controller.h"
#include "tests/support/closed_loopback_port.h"
#include "tests/support/picture_bomb.h"
#include "tests/support/wait_until.h"

namespace {

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;

// PNG bytes of a small picture, |width| × |height|.
std::string PictureBytes(int width, int height) {
  auto bitmap = std::make_shared<CGImage>(width, height);
  auto& rgba = bitmap->rgba();
  // Four bytes make one pixel, so i / 4 is the pixel's index and its remainder by width is the
  // column.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // Red climbs from left to right: at width 40, column 0 gives 40 and column 39 gives 40 + 39 *
    // 200 / 40 = 235. The sum stays below 240, so it fits a byte.
    rgba[i] = uint8_t(40 + (i / 4) % width * 200 / width);
    rgba[i + 1] = 150;
    rgba[i + 2] = 220;
    rgba[i + 3] = 255;
  }
  return *UIImagePNGRepresentation(*UIImage::imageWithCGImage(bitmap));
}

// Which arguments are given picks the path a tap takes: a file on disk, bare thumbnail bytes, or
// neither, which leaves the row to download.
QuorvelDisplayMessage Media(Kind kind, std::optional<std::string> file,
                            std::optional<std::string> thumbnail = std::nullopt) {
  QuorvelDisplayMessage m = ChatScreenSession::Message(7, "");
  m.contentKind = kind;
  // The title is the name a file is shared under, so just that kind gets one.
  m.contentTitle = kind == Kind::file ? "报告.pdf" : "";
  m.mediaFilePath = std::move(file);
  m.previewThumbnailData = std::move(thumbnail);
  return m;
}

// The id "p1" is part of the identifiers the tests tap, such as "pollOption.p1.1". The two lists
// may differ in length, which the results test uses.
QuorvelDisplayMessage PollMessage(std::vector<std::string> options, std::vector<int64_t> counts) {
  QuorvelDisplayMessage m = ChatScreenSession::Message(9, "");
  m.contentKind = Kind::poll;
  QuorvelPoll poll;
  poll.id = "p1";
  poll.question = "周五去哪儿";
  poll.options = std::move(options);
  m.poll = poll;
  m.pollVoteCounts = std::move(counts);
  return m;
}

// The sender remains "bob" from Message(); the buttons act on contactUserId. The title is the same
// for whichever user is passed, so a test can tell a name looked up in the store from the one on
// the card.
QuorvelDisplayMessage Card(const std::string& userId) {
  QuorvelDisplayMessage m = ChatScreenSession::Message(11, "");
  m.contentKind = Kind::contact;
  m.contentTitle = "艾米";
  m.contactUserId = userId;
  return m;
}

class ChatTapsTest : public ChatScreenSession {
 protected:
  ChatScreens screens() override { return recordingScreens(); }
  ChatTapsTest() : installShare_(&share_) {}

  std::string documentsFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path folder(platform::foundation::DocumentsDirectory());
    // The app's folders start under a fresh root, so the folder may not exist before the first
    // write.
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    EXPECT_TRUE(qtest::WriteFileText(path, bytes));
    return path;
  }
  // The store's list of the screen's conversation is now one card of
  // |userId|, rendered.
  void storeHoldsCardOf(const std::string& userId) {
    // The map is taken as a copy, changed and set back whole, which leaves other conversations'
    // lists as they were. The notification and settle() then bring the card onto the screen before
    // a test taps it.
    auto all = store_->messagesByConversation.get();
    all[screen_->conversation().id()] = {Card(userId)};
    store_->messagesByConversation.set(all);
    store_->postStateDidChange();
    settle();
  }
  // What the screen shows after a tap: the preview presented, the file
  // shared, the toasts up, or nothing.
  std::string outcome() {
    // Checked in order of precedence: a presented screen hides a share, and a share hides toasts.
    // A case expecting "nothing" therefore proves that all three are absent.
    std::shared_ptr<UIViewController> shown = screen_->presentedViewController();
    if (auto image = std::dynamic_pointer_cast<QuorvelImagePreviewViewController>(shown)) {
      const CGSize size = image->image()->size();
      return std::string(image->modalPresentationStyle() == UIModalPresentationStyle::fullScreen
                             ? "full screen "
                             : "sheet ") +
             "image " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
    }
    if (auto video = std::dynamic_pointer_cast<QuorvelVideoPreviewViewController>(shown)) {
      return std::string(video->modalPresentationStyle() == UIModalPresentationStyle::fullScreen
                             ? "full screen "
                             : "sheet ") +
             "video " + video->videoURL();
    }
    if (shown) return "something else";
    // Reads the last share on record, so a test that runs several cases must clear the list
    // between them.
    if (!share_.sharedFiles.empty()) return "shared " + share_.sharedFiles.back();
    std::string toasts;
    for (const std::string& toast : driver_.toasts()) toasts += "toast " + toast;
    return toasts.empty() ? "nothing" : toasts;
  }

  // Declared before installShare_, which holds its address: members are built in this order and
  // destroyed in reverse, so the fake outlives its installation.
  platform::sharing::testing::FakeShareService share_;
  platform::sharing::ScopedShareService installShare_;
  platform::media::testing::FakeVideoPlayers players_;
};

TEST_F(ChatTapsTest, AnAttachmentTapOpensWhatTheMessageHasOnDisk) {
  const std::string picture = documentsFile("photo.png", PictureBytes(40, 30));
  // Plain text under a picture's name: the file exists but does not decode, which leads to the
  // "still preparing" toast.
  const std::string notAPicture = documentsFile("half.png", "still arriving");
  const std::string clip = documentsFile("clip.mp4", "video bytes");
  const std::string report = documentsFile("report.pdf", "%PDF");
  // 16384 x 16384 in about a megabyte: decoded whole, a gigabyte.
  const std::string bomb = qtest::PictureBombPNG(16384, 16384);
  const std::string bombFile = documentsFile("bomb.png", bomb);
  // Each row pairs a message with the exact string outcome() must give. The huge pictures come
  // back at 2048 a side, an eighth of 16384, which shows that the preview holds a reduced image.
  struct Case {
    const char* name;
    QuorvelDisplayMessage message;
    std::string expected;
  } cases[] = {
      {"a picture on disk", Media(Kind::image, picture), "full screen image 40x30"},
      {"only the thumbnail's bytes", Media(Kind::image, std::nullopt, PictureBytes(16, 12)),
       "full screen image 16x12"},
      {"thumbnail bytes that are no picture: nothing, not even a toast",
       Media(Kind::image, std::nullopt, std::string("\x89PNG broken", 11)), "nothing"},
      {"a picture file that does not read yet", Media(Kind::image, notAPicture),
       "toast 图片仍在准备中"},
      {"a huge picture on disk, at the screen's size", Media(Kind::image, bombFile),
       "full screen image 2048x2048"},
      {"a huge sticker on disk", Media(Kind::sticker, bombFile), "full screen image 2048x2048"},
      {"huge thumbnail bytes", Media(Kind::image, std::nullopt, bomb),
       "full screen image 2048x2048"},
      {"a video on disk", Media(Kind::video, clip), "full screen video " + clip},
      {"a file on disk goes to the share sheet", Media(Kind::file, report), "shared " + report},
  };
  for (const Case& c : cases) {
    // Without this, a share from an earlier case would be reported by outcome() for a later one
    // that opened nothing.
    share_.sharedFiles.clear();
    open(Conversation(0, "bob"), {c.message});
    ASSERT_TRUE(driver_.tapAt("messageAttachment", {4, 4})) << c.name;
    driver_.pump();
    EXPECT_EQ(outcome(), c.expected) << c.name;
    // Closed without animation, so no preview is left over when the next case builds its own
    // navigation stack.
    if (screen_->presentedViewController()) screen_->dismiss(false);
    driver_.advance(3);  // the toast goes
    driver_.finishAnimations();
  }
  // Checked once after the loop, so it covers the whole table.
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ChatTapsTest, TheImagePreviewOpenedFromAMessage) {
  // Below the size at which pictures are reduced, so the preview must report the original 320x200.
  const std::string picture = documentsFile("wide.png", PictureBytes(320, 200));
  open(Conversation(0, "bob"), {Media(Kind::image, picture)});
  // The window changes after the screen is open, so the preview is presented and captured at phone
  // size.
  driver_.resizeWindow(390, 844);
  ASSERT_TRUE(driver_.tapAt("messageAttachment", {4, 4}));
  settle();
  ASSERT_EQ(outcome(), "full screen image 320x200");
  EXPECT_FALSE(driver_.keepScreenshot("chat-image-preview").empty());
  ASSERT_TRUE(driver_.tap("imagePreviewCloseButton"));
  settle();
  // Closing must clear the presentation and also leave the stack alone; the next check covers the
  // second half.
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  EXPECT_EQ(navigation_->topViewController(), screen_) << "back on the conversation";
}

// A received file lies in the cache under a name of the loader's; it is
// offered under the name its row shows, and stays where it is.
TEST_F(ChatTapsTest, AReceivedFileIsOfferedUnderTheNameItsRowShows) {
  const std::string cached = documentsFile("aHR0cDovLzEyNy4wLjAuMS9maWxl.dat", "route");
  QuorvelDisplayMessage file = Media(Kind::file, cached);
  // Replaces the title Media() gave, so the name expected below can only have come from this row.
  file.contentTitle = "route-notes.txt";
  open(Conversation(0, "bob"), {file});
  ASSERT_TRUE(driver_.tapAt("messageAttachment", {4, 4}));
  driver_.pump();
  // The path handed over is the cached one itself; the shown name travels separately in
  // sharedNames.
  ASSERT_EQ(share_.sharedFiles, std::vector<std::string>{cached});
  EXPECT_EQ(share_.sharedNames, std::vector<std::string>{"route-notes.txt"});
  // Reading the bytes back at the old path shows that sharing neither moved nor changed the file.
  EXPECT_EQ(qtest::ReadFileText(cached), "route");
}

TEST_F(ChatTapsTest, AFileStillDownloadingIsNeverShared) {
  open(Conversation(0, "bob"));
  // Nothing is written at this path, so the existence check fails. shareFile() is called directly
  // because the message list is empty and there is no row to tap.
  const std::string partial = platform::foundation::DocumentsDirectory() + "/not-yet.zip";
  screen_->shareFile(partial, "not-yet.zip");
  driver_.pump();
  EXPECT_TRUE(share_.sharedFiles.empty());
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"文件仍在下载中"});
}

TEST_F(ChatTapsTest, AFailedDownloadOfTheCardToasts) {
  // With no file on disk and a remote address, the tap starts a download; nothing listens on the
  // closed port, so it fails.
  QuorvelDisplayMessage video = Media(Kind::video, std::nullopt);
  video.remoteMediaURL =
      "http://127.0.0.1:" + std::to_string(qtest::ClosedLoopbackPort()) + "/gone.mp4";
  open(Conversation(0, "bob"), {video});
  ASSERT_TRUE(driver_.tapAt("messageAttachment", {4, 4}));
  // The failure comes from a real connection attempt, not from a fake, so one pump may be too
  // early. Pumping inside the wait lets the answer reach the screen.
  ASSERT_TRUE(qtest::WaitUntil([&] {
    driver_.pump();
    return !driver_.toasts().empty();
  }));
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"媒体下载失败"});
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
}

// Polls ----------------------------------------------------------------------

TEST_F(ChatTapsTest, AVoteGoesToTheStoreAndOnlyAFailureToasts) {
  open(Conversation(1, "g1"), {PollMessage({"爬山", "看电影"}, {0, 0})});
  // Option numbers start at 0, so this is the second option, and the vote below must carry index
  // 1.
  ASSERT_TRUE(driver_.tap("pollOption.p1.1"));
  driver_.pump();
  // An exact count, so a tap that sent its vote twice would fail here.
  ASSERT_EQ(deps_.im.log.count("send"), 1u);
  // The message content is the second argument of the recorded send; the cast that follows proves
  // it is a vote and not some other content.
  const auto& vote = deps_.im.log.last("send")->arg<std::shared_ptr<QuorvelMessageContent>>(1);
  ASSERT_NE(std::dynamic_pointer_cast<QuorvelPollVoteMessageContent>(vote), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<QuorvelPollVoteMessageContent>(vote)->selectedOptionIndexes,
            std::vector<int64_t>{1});
  // Fails the send with a code. The toast reads the same whatever the code is, unlike the one for
  // friend requests.
  deps_.im.log.last("send")->fail(5);
  driver_.pump();
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"投票失败"});

  // The refused vote unlocks the poll: the next one goes out, and its
  // success shows nothing here.
  driver_.advance(3);
  // This tap would send nothing if the poll were still locked by the failed vote, and the count of
  // 2 below would not be reached.
  ASSERT_TRUE(driver_.tap("pollOption.p1.0"));
  driver_.pump();
  ASSERT_EQ(deps_.im.log.count("send"), 2u);
  deps_.im.log.last("send")->succeed(std::pair<int64_t, int64_t>{77, 1741568500000});
  driver_.pump();
  // The first toast ran out during the advance above, so an empty list here means that success
  // added none.
  EXPECT_TRUE(driver_.toasts().empty());
}

TEST_F(ChatTapsTest, PollResultsListEveryOptionWithItsVotes) {
  // In the second row three options meet two counts: -2 is shown as 0, 4 stays 4, and the third
  // option, having no count, gets 0.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<int64_t> counts;
    std::string message;
  } cases[] = {
      {"one line per option", {"爬山", "看电影"}, {3, 1}, "爬山：3票\n看电影：1票"},
      {"a negative or missing count is 0",
       {"爬山", "看电影", "吃饭"},
       {-2, 4},
       "爬山：0票\n看电影：4票\n吃饭：0票"},
      {"no options", {}, {}, "暂时没有可展示的选项"},
  };
  for (const Case& c : cases) {
    open(Conversation(1, "g1"), {PollMessage(c.options, c.counts)});
    ASSERT_TRUE(driver_.tap("pollViewResultsButton.p1")) << c.name;
    driver_.pump();
    auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
    ASSERT_NE(alert, nullptr) << c.name;
    EXPECT_EQ(alert->alertTitle(), std::optional<std::string>("周五去哪儿")) << c.name;
    EXPECT_EQ(alert->message(), std::optional<std::string>(c.message)) << c.name;
    // Dismisses the alert through its own button, so the next case does not find this one still
    // presented.
    ASSERT_TRUE(driver_.fireAlertAction("确定")) << c.name;
    settle();
  }
  // A record without a poll opens nothing.
  QuorvelDisplayMessage noPoll = PollMessage({"a", "b"}, {});
  // The results button belongs to a poll's row, so the handler is called directly to reach its
  // early return.
  noPoll.poll.reset();
  screen_->handleViewPollResults(noPoll);
  driver_.pump();
  EXPECT_EQ(driver_.presentedViewController(), nullptr);
}

// Contact cards --------------------------------------------------------------

TEST_F(ChatTapsTest, TheCardOpensThePrivateConversationOrReturnsToIt) {
  // A group where the card was shared, opened from amy's conversation.
  deps_.bridge->messagesByConversation["0:amy"] = {Card("bob")};
  open(Conversation(0, "amy"), {Card("bob")});
  // Made and pushed by hand instead of with open(), which would replace the navigation stack.
  // screen_ goes on meaning amy's screen underneath.
  auto group = makeScreen(Conversation(1, "g1"));
  deps_.bridge->messagesByConversation["1:g1"] = {Card("amy")};
  navigation_->pushViewController(group, false);
  settle();
  ASSERT_EQ(stack(), (std::vector<std::string>{"chat:0:amy", "chat:1:g1"}));

  // The group is on top, so this taps its card of amy. The search for "0:amy" finds the bottom
  // screen, and popping to it removes the group.
  ASSERT_TRUE(driver_.tap("contactMessageButton"));
  settle();
  EXPECT_EQ(stack(), std::vector<std::string>{"chat:0:amy"}) << "back down, not a second one";
  EXPECT_EQ(navigation_->topViewController(), screen_);

  // On amy's own screen a card of amy pops to itself.
  storeHoldsCardOf("amy");
  ASSERT_TRUE(driver_.tap("contactMessageButton"));
  settle();
  EXPECT_EQ(stack(), std::vector<std::string>{"chat:0:amy"});
  // Comparing the screen itself, not just its name, rules out a second screen for amy having
  // replaced the first.
  EXPECT_EQ(navigation_->topViewController(), screen_);

  // Nobody's conversation is open yet: a new screen for it.
  storeHoldsCardOf("carl");
  // Set before the tap, because the name and avatar are read while the new conversation's item is
  // being built.
  deps_.bridge->displayNames["carl"] = "卡尔";
  deps_.bridge->avatarURLs["carl"] = "https://img.example.test/carl.png";
  ASSERT_TRUE(driver_.tap("contactMessageButton"));
  settle();
  EXPECT_EQ(stack(), (std::vector<std::string>{"chat:0:amy", "chat:0:carl"}));
  auto carl = std::dynamic_pointer_cast<ChatViewController>(navigation_->topViewController());
  ASSERT_NE(carl, nullptr);
  // The card's own title is "艾米", so this name must have been looked up by user id.
  EXPECT_EQ(carl->conversation().title, "卡尔");
  EXPECT_EQ(carl->conversation().avatarURL,
            std::optional<std::string>("https://img.example.test/carl.png"));
  EXPECT_EQ(carl->conversation().unreadCount, 0);
  EXPECT_TRUE(carl->canPublishInConversation());
}

TEST_F(ChatTapsTest, TheCardAsksForFriendshipOnlyForStrangers) {
  QuorvelContactItem amy;
  amy.userId = "amy";
  amy.displayName = "艾米";
  // The contact has to be in the store before the tap, since the list is read at that moment.
  store_->contacts.set({amy});
  open(Conversation(1, "g1"), {Card("amy")});
  ASSERT_TRUE(driver_.tap("contactSaveButton"));
  driver_.pump();
  // The toast alone would not show that the request was held back; the log does.
  EXPECT_EQ(deps_.im.log.count("sendFriendRequest"), 0u);
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"该用户已在联系人中"});

  // An empty failure means that the request succeeds. The negative code checks that its sign
  // reaches the toast unchanged.
  struct Case {
    const char* name;
    std::optional<int64_t> failure;
    std::string toast;
  } cases[] = {
      {"sent", std::nullopt, "好友申请已发送"},
      {"refused with a code", 409, "好友申请发送失败（409）"},
      {"refused with a negative code", -3, "好友申请发送失败（-3）"},
  };
  for (const Case& c : cases) {
    // Lets the previous toast run out, since each case expects a list holding exactly its own.
    driver_.advance(3);
    driver_.finishAnimations();
    open(Conversation(1, "g1"), {Card("stranger")});
    // Cleared after open() and before the tap, so the request found below can only be this case's.
    deps_.im.log.clear();
    ASSERT_TRUE(driver_.tap("contactSaveButton")) << c.name;
    driver_.pump();
    RecordedCall* request = deps_.im.log.last("sendFriendRequest");
    ASSERT_NE(request, nullptr) << c.name;
    EXPECT_EQ(request->arg<std::string>(0), "stranger");
    EXPECT_EQ(request->arg<std::string>(1), "通过联系人名片添加好友");
    // The answer is given by hand after the request's arguments have been checked, so no toast can
    // appear before this point.
    if (c.failure) {
      request->fail(*c.failure);
    } else {
      request->succeed({});
    }
    driver_.pump();
    EXPECT_EQ(driver_.toasts(), std::vector<std::string>{c.toast}) << c.name;
  }
}

TEST_F(ChatTapsTest, AnAnswerForAScreenGoneShowsNothing) {
  open(Conversation(1, "g1"), {Card("stranger")});
  ASSERT_TRUE(driver_.tap("contactSaveButton"));
  driver_.pump();
  RecordedCall* request = deps_.im.log.last("sendFriendRequest");
  ASSERT_NE(request, nullptr);
  // The stack and screen_ each own the screen, so both have to let go before it can be destroyed.
  navigation_->popViewControllerAnimated(false);
  // Taken before the reset, as it is the one way left to see whether the screen was destroyed.
  std::weak_ptr<ChatViewController> gone = screen_;
  screen_.reset();
  settle();
  // The request is still unanswered here, so this also proves that its callback does not keep the
  // screen alive. Without it, the empty toast list below could not be put down to the screen being
  // gone.
  ASSERT_TRUE(gone.expired());
  // A success would toast on a living screen, so silence here comes from the failed lock.
  request->succeed({});
  driver_.pump();
  EXPECT_TRUE(driver_.toasts().empty());
}

}  // namespace
