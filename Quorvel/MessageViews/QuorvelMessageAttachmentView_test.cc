/*
 * Drives an attachment card on a screen through a UI driver, with real loaders talking to a local
 * HTTP server, and checks what the card displays and what it hands to its host. The fixture wires
 * the card's handlers to lists in calls_; a test builds a message with CardMessage, passes it to
 * show, taps or waits, then reads the card's views and those lists. One card serves a whole test,
 * so showing a second message also checks what is left over from the first. Downloads finish while
 * the driver is pumped, so a test waits with runUntil for a result and counts server requests to
 * tell a download from a cached file.
 */
#include "Quorvel/MessageViews/QuorvelMessageAttachmentView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Loaders/LoaderTestLoop.h"
#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "Quorvel/AppShell/Theme.h"
#include "platform/foundation/app_folders.h"
#include "platform/graphics/image_codec.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"
#include "tests/support/wait_until.h"

namespace {

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;
using Traits = QuorvelMessageAttachmentView::AccessibilityTraits;

// Encodes an opaque picture of one colour. The loop steps four bytes per pixel, and its i + 3
// bound keeps the alpha write inside the buffer. A failed encoding gives an empty string, which a
// caller would notice only through its own checks.
std::string JPEG(int width, int height) {
  auto bitmap = std::make_shared<CGImage>(width, height);
  auto& rgba = bitmap->rgba();
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    rgba[i] = 40;
    rgba[i + 1] = 120;
    rgba[i + 2] = 200;
    rgba[i + 3] = 255;
  }
  return UIImageJPEGRepresentation(*UIImage::imageWithCGImage(bitmap), 0.9).value_or("");
}

// The test server answers one request per connection.
qtest::HttpTestServer::Reply Answer(int status, const std::string& body) {
  return ClosingReply(status, body);
}

// Gives the same empty string for a view without an image and for an image without a name, so a
// test that cares about the difference must also look at isHidden.
std::string SymbolOf(const UIImageView& view) { return view.image() ? view.image()->name() : ""; }

// Builds a message that has nothing to open: no thumbnail, address or file path, which a test adds
// as it needs. Status 1 is what the card reads out as 已发送, the title ends up in the accessibility
// labels, and the sender id picks the default avatar of a location's marker.
QuorvelDisplayMessage CardMessage(Kind kind, const std::string& title = "图片") {
  QuorvelDisplayMessage m;
  m.id = "message:1";
  m.senderUserId = "u-sender";
  m.status = 1;
  m.contentKind = kind;
  m.contentTitle = title;
  m.contentSubtitle = "1.2 MB";
  return m;
}

// What the card handed its host.
struct Calls {
  std::vector<std::string> previews, imageFiles, videos, audios, files, links, contacts, saves;
  int errors = 0;
  // Counts errors along with the handler calls, so a total of 1 rules out both a second handler
  // and a failure report beside the expected call, and a total of 0 means the host heard nothing
  // at all.
  int total() const {
    return int(previews.size() + imageFiles.size() + videos.size() + audios.size() + files.size() +
               links.size() + contacts.size() + saves.size()) +
           errors;
  }
};

// Sets the environment first, then the loaders, then a card on a visible screen, since taps go
// through the driver's view tree. The media cache lies inside home_, which belongs to one test, so
// cached files and request counts do not carry over from another.
class AttachmentCardTest : public ::testing::Test {
 protected:
  AttachmentCardTest() {
    setenv("QUORVEL_HOME", home_.path().c_str(), 1);
    QuorvelRemoteMediaLoader::Configuration media;
    // Named with a trailing separator, as a setting may give it.
    media.cacheDirectory = (std::filesystem::path(home_.path()) / "media").string() + "/";
    media_loader_ = QuorvelRemoteMediaLoader::create(media);
    image_loader_ = QuorvelRemoteImageLoader::create();
    screen_ = std::make_shared<UIViewController>();
    driver_.show(screen_);
    card_ = std::make_shared<QuorvelMessageAttachmentView>(CGRect{16, 80, 260, 200}, image_loader_,
                                                           media_loader_);
    screen_->view()->addSubview(card_);
    // One list per handler: a file that reaches the wrong handler shows up in the wrong list
    // instead of passing as a success.
    card_->onPreview = [this](const std::string& bytes) { calls_.previews.push_back(bytes); };
    card_->onImageFilePreview = [this](const std::string& f) { calls_.imageFiles.push_back(f); };
    card_->onVideoPreview = [this](const std::string& f) { calls_.videos.push_back(f); };
    card_->onAudioPreview = [this](const std::string& f) { calls_.audios.push_back(f); };
    card_->onFilePreview = [this](const std::string& f) { calls_.files.push_back(f); };
    card_->onLinkOpen = [this](const std::string& url) { calls_.links.push_back(url); };
    card_->onRemoteMediaError = [this] { ++calls_.errors; };
    card_->onContactMessage = [this](const std::string& id) { calls_.contacts.push_back(id); };
    card_->onContactSave = [this](const std::string& id) { calls_.saves.push_back(id); };
  }
  ~AttachmentCardTest() override {
    card_.reset();
    server_.Stop();
    unsetenv("QUORVEL_HOME");
  }

  // As the message cell does: configured, then given the size it asks for.
  void show(const QuorvelDisplayMessage& message) {
    // The width of 260 leaves room for the widest preview: 221 points plus 24 of inset make 245,
    // so the 221 expected by the tests is not squeezed. The pump comes after setFrame so that
    // layout has run before a test reads frames or taps.
    card_->configure(message);
    const CGSize size = card_->sizeThatFits({260, 0});
    card_->setFrame({16, 80, size.width, size.height});
    driver_.pump();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }
  std::string documentsFile(const std::string& name, const std::string& bytes) {
    const std::string path =
        (std::filesystem::path(platform::foundation::DocumentsDirectory()) / name).string();
    qtest::WriteFileText(path, bytes);
    return path;
  }
  // Finds the card by the identifier configure gives it, so link and location cards, which carry
  // identifiers of their own, need tapAt with theirs. True means the tap was delivered, not that
  // anything opened: a card with nothing to open returns true as well.
  bool tapCard() { return driver_.tapAt("messageAttachment", {4, 4}); }
  // Pumps before each look at the condition, because a loader's answer has to be run on the main
  // thread before the card can change. Waiting without pumping would leave the condition false.
  bool runUntil(const std::function<bool()>& ready) {
    return qtest::WaitUntil([&] {
      driver_.pump();
      return ready();
    });
  }

  // Declared first, so it exists before the constructor body reads its path and, as members are
  // destroyed in reverse order, outlasts the loaders that keep files in it.
  qtest::TempDir home_{"attachment_card"};
  qtest::HttpTestServer server_;
  std::shared_ptr<QuorvelRemoteMediaLoader> media_loader_;
  std::shared_ptr<QuorvelRemoteImageLoader> image_loader_;
  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> screen_;
  std::shared_ptr<QuorvelMessageAttachmentView> card_;
  Calls calls_;
};

TEST_F(AttachmentCardTest, IncomingImageWithThumbnailShowsOnlyThePicture) {
  auto m = CardMessage(Kind::image);
  m.previewThumbnailData = JPEG(60, 40);
  m.previewBadgeText = "3";
  show(m);
  EXPECT_TRUE(card_->textStack()->isHidden());
  EXPECT_TRUE(card_->iconImageView()->isHidden());
  EXPECT_FALSE(card_->thumbnailImageView()->isHidden());
  EXPECT_FALSE(card_->badgeLabel()->isHidden());
  EXPECT_EQ(card_->badgeLabel()->text(), "3");
  EXPECT_EQ(card_->accessibilityIdentifier(), "messageAttachment");
  // The value comes from status 1, the one CardMessage sets.
  EXPECT_EQ(card_->accessibilityValue(), "已发送");
  EXPECT_TRUE(card_->isAccessibilityElement());
  EXPECT_EQ(card_->accessibilityLabel(), "预览图片");
  EXPECT_EQ(card_->accessibilityTraits(), Traits::button);
  // A picture card draws no border and no backing colour, so the picture itself forms the bubble.
  EXPECT_EQ(card_->cardView()->borderWidth(), 0);
  EXPECT_EQ(card_->previewContainerView()->backgroundColor(), UIColor::clear());
  EXPECT_EQ(card_->previewContainerView()->frame().width, 221);
  EXPECT_EQ(card_->previewContainerView()->frame().height, 135);
  // No local file: a tap opens the thumbnail bytes.
  ASSERT_TRUE(tapCard());
  ASSERT_EQ(calls_.previews.size(), 1u);
  EXPECT_EQ(calls_.previews[0], *m.previewThumbnailData);
}

// What configure alone shows for each kind (incoming, no thumbnail).
TEST_F(AttachmentCardTest, EachKindGetsItsIconIdentifierLabelAndPreview) {
  const std::string remote = "https://cdn.example.com/m/a.bin";
  const struct {
    Kind kind;
    bool hasRemote;
    const char* identifier;
    const char* icon;  // "" hidden
    double width, height;
    const char* label;
    // Whether the card has a border; the check compares this with borderWidth above zero.
    bool filled;
  } cases[] = {
      {Kind::image, false, "messageAttachment", "photo", 221, 135, "预览标题", false},
      {Kind::image, true, "messageAttachment", "arrow.down.circle", 221, 135, "下载并预览标题",
       false},
      {Kind::sticker, false, "messageAttachment", "face.smiling", 140, 140, "预览标题", false},
      {Kind::video, true, "messageAttachment", "arrow.down.circle", 221, 135, "下载并预览标题",
       true},
      {Kind::video, false, "messageAttachment", "play.rectangle.fill", 221, 135, "预览标题", true},
      {Kind::location, false, "locationMessage", "mappin.and.ellipse", 221, 145, "位置地图", false},
      {Kind::link, true, "linkMessage", "link", 212, 134, "打开链接标题", false},
      {Kind::file, false, "messageAttachment", "doc", 44, 44, "预览标题", false},
      {Kind::file, true, "messageAttachment", "arrow.down.circle", 44, 44, "下载并预览标题", false},
      {Kind::composite, true, "messageAttachment", "", 44, 44, "下载并预览标题", true},
      {Kind::redPacket, false, "messageAttachment", "", 44, 44, "预览标题", true},
  };
  // The rows share one card, so a view left visible or a size left over from the row before fails
  // the next one. A link shows why the kind matters beside the address: with a remote address it
  // still keeps the link icon and the label for opening, where a file in the same position
  // switches to the download icon and label.
  for (const auto& c : cases) {
    auto m = CardMessage(c.kind, "标题");
    // The blanks around the address are there for the last check of the loop, which expects
    // configuredRemoteMediaURL without them.
    if (c.hasRemote) m.remoteMediaURL = "  " + remote + " ";
    if (c.kind == Kind::link) m.linkURL = "https://example.com/a";
    show(m);
    SCOPED_TRACE(QuorvelMessageContentKind(c.kind).title() + (c.hasRemote ? " remote" : ""));
    EXPECT_EQ(card_->accessibilityIdentifier(), c.identifier);
    EXPECT_EQ(card_->iconImageView()->isHidden(), std::string(c.icon).empty());
    if (*c.icon) {
      EXPECT_EQ(SymbolOf(*card_->iconImageView()), c.icon);
    }
    EXPECT_EQ(card_->previewContainerView()->frame().width, c.width);
    EXPECT_EQ(card_->previewContainerView()->frame().height, c.height);
    EXPECT_EQ(card_->accessibilityLabel(), c.label);
    EXPECT_EQ(card_->cardView()->borderWidth() > 0, c.filled);
    EXPECT_EQ(card_->configuredRemoteMediaURL, c.hasRemote ? std::optional(remote) : std::nullopt);
  }
  // Status 0 changes both the value and the label, while 2 changes the value alone and leaves the
  // file open to preview. The 7 stands for a status without a text of its own, which reads as
  // sent.
  const struct {
    int64_t status;
    const char* value;
    const char* label;
  } statuses[] = {
      {0, "发送中", "发送中标题"}, {2, "发送失败", "预览标题"}, {7, "已发送", "预览标题"}};
  for (const auto& s : statuses) {
    auto m = CardMessage(Kind::file, "标题");
    m.status = s.status;
    show(m);
    EXPECT_EQ(card_->accessibilityValue(), s.value);
    EXPECT_EQ(card_->accessibilityLabel(), s.label);
  }
}

// The composite row shows that the radius follows the kind and not the size: its preview is a
// 44-point square like the file's, yet its corners are 12 where the file's are 8.
TEST_F(AttachmentCardTest, PreviewCornersFollowTheKind) {
  const struct {
    Kind kind;
    double radius;
  } cases[] = {{Kind::file, 8}, {Kind::image, 14}, {Kind::video, 14}, {Kind::composite, 12}};
  for (const auto& c : cases) {
    show(CardMessage(c.kind));
    card_->layoutIfNeeded();
    EXPECT_EQ(card_->previewContainerView()->cornerRadius(), c.radius);
  }
}

TEST_F(AttachmentCardTest, RemoteImageTapDownloadsThenPreviewsTheFileOnce) {
  const std::string body = JPEG(30, 20);
  // Held after its first bytes until the test has looked at the card.
  qtest::HttpTestServer::Reply held = Answer(200, body);
  held.pieces = {10};
  server_.SetReply(held);
  auto m = CardMessage(Kind::image);
  m.remoteMediaURL = url("/p/photo");
  show(m);
  ASSERT_TRUE(tapCard());
  EXPECT_TRUE(card_->downloadIndicator()->isAnimating());
  EXPECT_FALSE(card_->downloadIndicator()->isHidden());
  EXPECT_TRUE(card_->iconImageView()->isHidden());
  EXPECT_EQ(card_->accessibilityLabel(), "正在下载图片");
  EXPECT_EQ(card_->accessibilityTraits(), Traits::none);
  // A second tap while it runs starts nothing more.
  ASSERT_TRUE(tapCard());
  // Waits until the server has sent the first 10 bytes and holds the rest, so the empty list
  // checked next belongs to a download truly under way and not to one that has yet to start.
  ASSERT_TRUE(server_.WaitForHeldPieces(1));
  EXPECT_TRUE(calls_.imageFiles.empty());
  server_.ReleasePiece();
  ASSERT_TRUE(runUntil([&] { return !calls_.imageFiles.empty(); }));
  // One more pump after the first call gives a repeated delivery the chance to appear before the
  // count is checked.
  driver_.pump();
  ASSERT_EQ(calls_.imageFiles.size(), 1u);
  EXPECT_EQ(server_.requests().size(), 1u);
  const std::string file = calls_.imageFiles[0];
  // The address /p/photo has no extension, so the .jpg cannot have been copied from it.
  EXPECT_EQ(std::filesystem::path(file).extension(), ".jpg");
  EXPECT_EQ(qtest::ReadFileText(file), body);
  EXPECT_FALSE(card_->downloadIndicator()->isAnimating());
  // The icon stays hidden once the image is local; the change shows in the label, which goes from
  // downloading to preview.
  EXPECT_TRUE(card_->iconImageView()->isHidden());
  EXPECT_EQ(card_->accessibilityLabel(), "预览图片");
  EXPECT_EQ(card_->accessibilityTraits(), Traits::button);
  // Now local: the next tap opens the same file without a download.
  ASSERT_TRUE(tapCard());
  EXPECT_EQ(calls_.imageFiles.size(), 2u);
  // Shown again, the message names no local file; the loader's cache
  // answers within the tap.
  show(m);
  ASSERT_TRUE(tapCard());
  ASSERT_EQ(calls_.imageFiles.size(), 3u);
  EXPECT_EQ(calls_.imageFiles[2], file);
  // A cached file is handed over inside the tap, so no task remains and the spinner does not run.
  // The count of one request below covers all three openings.
  EXPECT_EQ(card_->remoteMediaTask(), nullptr);
  EXPECT_FALSE(card_->downloadIndicator()->isAnimating());
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(calls_.errors, 0);
}

// Which handler one tap ends in, kind by kind.
TEST_F(AttachmentCardTest, TapOpensWhatTheCardHolds) {
  server_.SetReply(Answer(200, "media"));
  const std::string thumbnail = JPEG(20, 20);
  // Lies in the Documents folder but was not created, so the card cannot take it as local.
  const std::string missing = platform::foundation::DocumentsDirectory() + "/gone.mp4";
  // Two video rows carry a thumbnail and an address and differ only in the path. Without a path
  // the tap opens the thumbnail bytes; with a path whose file is gone it downloads the video
  // instead. The addresses have no extension, so those expected here depend on the kind: .mp4 for
  // video, .m4a for audio and .dat for stickers and files.
  const struct {
    const char* name;
    Kind kind;
    bool thumbnail;
    std::optional<std::string> path;
    std::vector<std::string> Calls::*handler;
    const char* extension;  // of the downloaded file; null: no download
  } cases[] = {
      {"sticker", Kind::sticker, false, std::nullopt, &Calls::imageFiles, ".dat"},
      {"sticker with thumbnail", Kind::sticker, true, std::nullopt, &Calls::previews, nullptr},
      {"video with thumbnail", Kind::video, true, std::nullopt, &Calls::previews, nullptr},
      {"video whose file is gone", Kind::video, true, missing, &Calls::videos, ".mp4"},
      {"audio", Kind::audio, false, std::nullopt, &Calls::audios, ".m4a"},
      {"file", Kind::file, false, std::nullopt, &Calls::files, ".dat"},
  };
  // Gives each row an address of its own, /m/1, /m/2 and so on. With a shared address the loader's
  // cache could answer a later row, and the check for exactly one more request would fail.
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls_ = {};
    auto m = CardMessage(c.kind, c.name);
    m.remoteMediaURL = url("/m/" + std::to_string(++serial));
    if (c.thumbnail) m.previewThumbnailData = thumbnail;
    m.mediaFilePath = c.path;
    show(m);
    const size_t requests = server_.requests().size();
    ASSERT_TRUE(tapCard());
    ASSERT_TRUE(runUntil([&] { return calls_.total() > 0; }));
    driver_.pump();
    EXPECT_EQ(calls_.total(), 1);
    ASSERT_EQ((calls_.*c.handler).size(), 1u);
    // Holds a file path in the rows that download and the picture's own bytes in the rows that
    // open the thumbnail, hence the two different comparisons.
    const std::string& got = (calls_.*c.handler)[0];
    if (c.extension) {
      EXPECT_EQ(std::filesystem::path(got).extension(), c.extension);
      EXPECT_EQ(server_.requests().size(), requests + 1);
    } else {
      EXPECT_EQ(got, thumbnail);
      EXPECT_EQ(server_.requests().size(), requests);
    }
  }
}

TEST_F(AttachmentCardTest, FailedDownloadReportsOnceAndOffersItAgain) {
  server_.SetReply(Answer(404, "gone"));
  auto m = CardMessage(Kind::video, "视频");
  m.remoteMediaURL = url("/v/clip.mp4");
  show(m);
  ASSERT_TRUE(tapCard());
  ASSERT_TRUE(runUntil([&] { return calls_.errors > 0; }));
  // Lets a second report of the same failure arrive before the count is compared with 1.
  driver_.pump();
  EXPECT_EQ(calls_.errors, 1);
  EXPECT_TRUE(calls_.videos.empty());
  EXPECT_FALSE(card_->iconImageView()->isHidden());
  EXPECT_EQ(SymbolOf(*card_->iconImageView()), "arrow.down.circle");
  EXPECT_EQ(card_->accessibilityLabel(), "下载并预览视频");
  EXPECT_FALSE(card_->downloadIndicator()->isAnimating());
  EXPECT_EQ(card_->remoteMediaTask(), nullptr);
  // The failure has cleared the task and is not remembered for the address, so this tap reaches
  // the server again, as the two requests at the end show.
  ASSERT_TRUE(tapCard());
  ASSERT_TRUE(runUntil([&] { return calls_.errors > 1; }));
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(AttachmentCardTest, ReusedCardIgnoresTheOldDownload) {
  qtest::HttpTestServer::Reply silent;
  // The server takes the request and sends nothing, which keeps the download running for as long
  // as the test needs it.
  silent.silent = true;
  server_.SetReply(silent);
  auto first = CardMessage(Kind::file, "报告.pdf");
  first.remoteMediaURL = url("/d/report.pdf");
  show(first);
  ASSERT_TRUE(tapCard());
  ASSERT_TRUE(server_.WaitForRequests(1));
  // The same message again keeps the download and its spinner.
  show(first);
  // Configuring again with the same address and kind must not cancel the task. Rows are configured
  // repeatedly, and losing the task here would throw away a download the user is waiting for.
  EXPECT_NE(card_->remoteMediaTask(), nullptr);
  EXPECT_TRUE(card_->downloadIndicator()->isAnimating());
  EXPECT_TRUE(card_->iconImageView()->isHidden());
  EXPECT_EQ(card_->accessibilityLabel(), "正在下载报告.pdf");

  auto second = CardMessage(Kind::file, "合同.docx");
  second.remoteMediaURL = url("/d/contract.docx");
  show(second);
  // The kind is the same as before, so the new address alone is what ends the old download and its
  // spinner.
  EXPECT_EQ(card_->remoteMediaTask(), nullptr);
  EXPECT_FALSE(card_->downloadIndicator()->isAnimating());
  EXPECT_TRUE(card_->downloadIndicator()->isHidden());
  // Whatever the cancelled download answers lands nowhere.
  driver_.advance(5);
  // Stopping the server ends the open connection, the last chance for the old request to report
  // something. The total below includes errors, so a late failure would be caught as well as a
  // late file.
  server_.Stop();
  driver_.advance(5);
  EXPECT_EQ(calls_.total(), 0);
  EXPECT_EQ(SymbolOf(*card_->iconImageView()), "arrow.down.circle");
  EXPECT_EQ(card_->accessibilityLabel(), "下载并预览合同.docx");
}

TEST_F(AttachmentCardTest, GenericMediaIsKeptAndOpenedAsAFile) {
  server_.SetReply(Answer(200, "bundle"));
  auto m = CardMessage(Kind::composite, "聊天记录");
  m.remoteMediaURL = url("/c/history");
  show(m);
  ASSERT_TRUE(tapCard());
  ASSERT_TRUE(runUntil([&] { return !calls_.files.empty(); }));
  ASSERT_EQ(calls_.files.size(), 1u);
  // A combined message has no handler of its own and goes to onFilePreview, with the extension
  // used for plain files.
  EXPECT_EQ(std::filesystem::path(calls_.files[0]).extension(), ".dat");
  EXPECT_EQ(card_->accessibilityLabel(), "预览聊天记录");
  // The first tap left the file local, so this one opens it at once: two openings, one request.
  ASSERT_TRUE(tapCard());
  EXPECT_EQ(calls_.files.size(), 2u);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(AttachmentCardTest, OnlyFilesInTheAppsFoldersCountAsLocal) {
  qtest::TempDir elsewhere("attachment_elsewhere");
  const std::string outside = (std::filesystem::path(elsewhere.path()) / "a.pdf").string();
  qtest::WriteFileText(outside, "secret");
  const std::string inside = documentsFile("a.pdf", "report");
  const std::string empty = documentsFile("empty.pdf", "");
  // Nothing has been downloaded in this test, so the cache directory is made here rather than left
  // to the loader.
  std::filesystem::create_directories(media_loader_->cacheDirectory());
  // Joined without a separator, because the fixture gave the cache directory with a trailing one.
  // Were that slash dropped, the file would land beside the directory and not in it.
  const std::string cached = media_loader_->cacheDirectory() + "cached.pdf";
  qtest::WriteFileText(cached, "fetched");
  // Begins with the Documents folder as text, but its two .. steps climb out of it. A plain
  // comparison of prefixes would accept this path; it has to be resolved before it is compared.
  const std::string escape = platform::foundation::DocumentsDirectory() + "/../../" +
                             std::filesystem::path(elsewhere.path()).filename().string() + "/a.pdf";
  // Blanks and a line break around a path are trimmed before the check. A file of zero bytes
  // counts as absent even in the right folder, the same as an empty path or none.
  const struct {
    std::optional<std::string> path;
    bool local;
  } cases[] = {
      {" " + inside + "\n", true},
      {cached, true},
      {outside, false},
      {escape, false},
      {empty, false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto m = CardMessage(Kind::file, "a.pdf");
    m.mediaFilePath = c.path;
    show(m);
    SCOPED_TRACE(c.path.value_or("(none)"));
    EXPECT_EQ(card_->previewFileURL.has_value(), c.local);
  }
  auto m = CardMessage(Kind::file, "a.pdf");
  m.mediaFilePath = outside;
  show(m);
  // The message has no address either, so with its path rejected the tap has nothing to open or
  // download.
  ASSERT_TRUE(tapCard());
  EXPECT_TRUE(calls_.files.empty());
  m.mediaFilePath = inside;
  show(m);
  ASSERT_TRUE(tapCard());
  ASSERT_EQ(calls_.files.size(), 1u);
  // Compares the contents and not just the count: the two files share the name a.pdf, and only the
  // one in Documents holds this text.
  EXPECT_EQ(qtest::ReadFileText(calls_.files[0]), "report");
}

TEST_F(AttachmentCardTest, LinkCardShowsHostAndPathAndOpensOnlyWebLinks) {
  auto m = CardMessage(Kind::link, "示例网站");
  m.text = "  看看这个 \n";
  m.linkURL = " HTTPS://Example.com/a?b=1 ";
  show(m);
  // The scheme is dropped from the displayed text whatever its case, while the host keeps its
  // spelling and the query stays. The handler gets the address with its scheme, merely trimmed.
  EXPECT_EQ(card_->linkURLLabel()->displayedText(), "Example.com/a?b=1");
  EXPECT_EQ(card_->linkIntroLabel()->text(), "看看这个");
  EXPECT_FALSE(card_->linkAccentView()->isHidden());
  EXPECT_EQ(card_->headerStack()->arrangedSubviews().at(0), card_->textStack());
  EXPECT_EQ(card_->accessibilityLabel(), "打开链接示例网站");
  ASSERT_TRUE(driver_.tapAt("linkMessage", {4, 4}));
  ASSERT_EQ(calls_.links.size(), 1u);
  EXPECT_EQ(calls_.links[0], "HTTPS://Example.com/a?b=1");

  m.text = "";
  m.linkURL = "mailto:someone@example.com";
  show(m);
  EXPECT_TRUE(card_->linkIntroLabel()->isHidden());
  ASSERT_TRUE(driver_.tapAt("linkMessage", {4, 4}));
  // The total is still the 1 from the web link above: the tap on the mailto address was delivered
  // but called no handler.
  EXPECT_EQ(calls_.total(), 1);
}

TEST_F(AttachmentCardTest, LocationWithoutSnapshotShowsTheSendersMarker) {
  auto m = CardMessage(Kind::location, "北京市海淀区");
  m.previewBadgeText = "位置";
  show(m);
  EXPECT_FALSE(card_->locationMarkerImageView()->isHidden());
  EXPECT_FALSE(card_->locationMarkerDotView()->isHidden());
  // The message has no avatar address, so the marker falls back to the default picture chosen by
  // the sender's id.
  EXPECT_EQ(card_->locationMarkerImageView()->image()->name(),
            Theme::defaultAvatarName("u-sender"));
  // The badge is held by either its top or its bottom constraint; a location uses the top one.
  // Having both active would tie the badge to two edges at once.
  EXPECT_TRUE(card_->badgeTopConstraint->isActive());
  EXPECT_FALSE(card_->badgeBottomConstraint->isActive());
  EXPECT_TRUE(card_->textStack()->isHidden());
  EXPECT_EQ(card_->accessibilityLabel(), "位置地图");

  m.previewThumbnailData = JPEG(40, 30);
  show(m);
  EXPECT_TRUE(card_->locationMarkerImageView()->isHidden());
  // The badge text is still set on the message, so it is the snapshot that hides the badge,
  // together with the marker.
  EXPECT_TRUE(card_->badgeLabel()->isHidden());
  EXPECT_FALSE(card_->thumbnailImageView()->isHidden());
}

TEST_F(AttachmentCardTest, ContactCardHandsOnTheTrimmedIdOnly) {
  auto m = CardMessage(Kind::contact, "张三");
  m.contactUserId = "  u-42 \n";
  show(m);
  EXPECT_FALSE(card_->contactView()->isHidden());
  EXPECT_TRUE(card_->headerStack()->isHidden());
  EXPECT_EQ(card_->accessibilityLabel(), "联系人名片，张三");
  EXPECT_EQ(card_->contactAvatarImageView()->image()->name(), Theme::defaultAvatarName("u-42"));
  ASSERT_TRUE(driver_.tap("contactMessageButton"));
  ASSERT_TRUE(driver_.tap("contactSaveButton"));
  // Called directly and not by a tap. It passes the id to the same handler as the message button,
  // which is why contacts holds u-42 twice and saves holds it once.
  card_->contactHeaderTapped();
  EXPECT_EQ(calls_.contacts, (std::vector<std::string>{"u-42", "u-42"}));
  EXPECT_EQ(calls_.saves, (std::vector<std::string>{"u-42"}));
  // The buttons take their own touches; the card's tap never sees them.
  EXPECT_FALSE(card_->gestureRecognizerShouldReceiveTouch(*card_->previewTapRecognizer(),
                                                          *card_->contactSaveButton()));
  EXPECT_FALSE(card_->gestureRecognizerShouldReceiveTouch(*card_->previewTapRecognizer(),
                                                          *card_->contactNameLabel()));
  EXPECT_TRUE(card_->gestureRecognizerShouldReceiveTouch(*card_->previewTapRecognizer(), *card_));

  // An id of blanks trims to nothing and counts as no id: both buttons are disabled and a header
  // tap is ignored, so the count stays at the 2 from before.
  m.contactUserId = "   ";
  show(m);
  EXPECT_FALSE(card_->contactMessageButton()->isEnabled());
  EXPECT_FALSE(card_->contactSaveButton()->isEnabled());
  card_->contactHeaderTapped();
  EXPECT_EQ(calls_.contacts.size(), 2u);
}

TEST_F(AttachmentCardTest, AvatarsArriveOnlyForTheMessageTheyWereAskedFor) {
  server_.SetReply(Answer(200, JPEG(16, 16)));
  auto location = CardMessage(Kind::location, "外滩");
  location.avatarURL = " " + url("/a/sender.jpg") + " ";
  show(location);
  // The default avatar until the sender's own arrives, a bitmap.
  ASSERT_TRUE(runUntil([&] { return card_->locationMarkerImageView()->image()->name().empty(); }));
  EXPECT_EQ(card_->locationAvatarTask, nullptr);

  // The first contact's avatar is still on its way when the card turns to
  // another contact without one: it must not land there.
  qtest::HttpTestServer::Reply held = Answer(200, JPEG(16, 16));
  held.pieces = {10};
  server_.SetReply(held);
  auto first = CardMessage(Kind::contact, "甲");
  first.contactUserId = "u-1";
  first.contactAvatarURL = url("/a/u1.jpg");
  show(first);
  ASSERT_TRUE(server_.WaitForHeldPieces(1));
  auto second = CardMessage(Kind::contact, "乙");
  second.contactUserId = "u-2";
  show(second);
  server_.ReleasePiece();
  // The expected outcome is that nothing changes, so there is no condition to wait for. Time is
  // moved on and the loop pumped 20 times to give the released avatar every opportunity to land
  // before the check.
  driver_.advance(1);
  for (int i = 0; i < 20; ++i) driver_.pump();
  EXPECT_EQ(card_->contactAvatarImageView()->image()->name(), Theme::defaultAvatarName("u-2"));
}

TEST_F(AttachmentCardTest, ContactCardDropsWhatTheCardShowedBefore) {
  auto image = CardMessage(Kind::image);
  image.previewThumbnailData = JPEG(20, 20);
  show(image);
  auto contact = CardMessage(Kind::contact, "李四");
  contact.contactUserId = "u-7";
  show(contact);
  // Called directly, since the touch filter would keep a tap on the contact part from getting
  // here. It shows that the earlier image's thumbnail bytes are gone and not merely hidden behind
  // the contact card.
  card_->handlePreviewTap();
  EXPECT_EQ(calls_.total(), 0);
}

TEST_F(AttachmentCardTest, LateThumbnailForAnotherAddressIsDropped) {
  server_.SetReply(Answer(200, JPEG(30, 30)));
  auto link = CardMessage(Kind::link, "网页");
  link.linkURL = "https://example.com";
  link.previewThumbnailURL = url("/t/one.jpg");
  show(link);
  auto other = link;
  other.previewThumbnailURL = url("/t/two.jpg");
  show(other);
  // previewData is filled when a thumbnail arrives. Both addresses serve the same picture, so the
  // bytes could not tell them apart, and the check that follows goes by the configured address.
  ASSERT_TRUE(runUntil([&] { return card_->previewData.has_value(); }));
  driver_.pump();
  // Only the second address's picture counts, and it keeps the link's text.
  EXPECT_EQ(card_->configuredRemotePreviewURL, url("/t/two.jpg"));
  EXPECT_FALSE(card_->thumbnailImageView()->isHidden());
  // On a link the picture joins the text, whereas an image card hides its text once it has a
  // thumbnail.
  EXPECT_FALSE(card_->textStack()->isHidden());
  EXPECT_EQ(card_->accessibilityLabel(), "打开链接网页");
}

TEST_F(AttachmentCardTest, SizeFollowsThePreviewAndTheOfferedWidth) {
  show(CardMessage(Kind::image));
  // The image asks for its 221-point preview plus 24 of inset, 245 in all, when 400 are offered.
  // With 200 offered it takes 200, as the offered width is the upper limit.
  EXPECT_EQ(card_->sizeThatFits({400, 0}).width, 221 + 24);
  EXPECT_EQ(card_->sizeThatFits({200, 0}).width, 200);
  auto contact = CardMessage(Kind::contact, "王五");
  contact.contactUserId = "u-1";
  show(contact);
  EXPECT_EQ(card_->sizeThatFits({400, 0}).width, 240);
  EXPECT_GT(card_->sizeThatFits({400, 0}).height, 90);
}

}  // namespace
