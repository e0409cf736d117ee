/*
 * Tests the extension choice as a table, and the download start with a real loader against a local
 * HTTP server. Card offers the views a download touches and records what its completions receive.
 * The fixture gives each test a loader with its own temporary cache folder; the tests that need
 * the network run the loop until the answer is in.
 */
#include "Quorvel/Conversation/Support/QuorvelAttachmentCardDownload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Loaders/LoaderTestLoop.h"
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"
#include "platform/http/http_task.h"
#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;

// The rows fall in two groups: addresses whose last path segment has a usable extension, and those
// where the kind decides because the dot is missing, leading, trailing or outside the path, or the
// address does not split as a URL. "a.b.webp" shows that the last dot counts.
TEST(RemoteMediaFileExtension, TheAddressesOwnElseOneByKind) {
  const struct {
    Kind kind;
    std::string address;
    std::string extension;
  } cases[] = {
      {Kind::audio, "https://cdn.example.com/v/a.MP3?sig=1#t", "MP3"},
      {Kind::image, "https://cdn.example.com/p/a.b.webp", "webp"},
      {Kind::file, "https://cdn.example.com/d/report.d/", "d"},
      {Kind::audio, "https://cdn.example.com/v/a", "m4a"},
      {Kind::image, "https://cdn.example.com/p/", "jpg"},
      {Kind::multiImage, "https://cdn.example.com/p/.hidden", "jpg"},
      {Kind::video, "https://cdn.example.com/v/clip.", "mp4"},
      {Kind::file, "https://cdn.example.com/d/report", "dat"},
      {Kind::sticker, "", "dat"},
      // The extension of a query does not count.
      {Kind::video, "https://cdn.example.com/v?name=a.png", "mp4"},
      // Not a URL at all.
      {Kind::image, "cdn example com/a.png", "jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remoteMediaFileExtension(c.kind, c.address), c.extension) << c.address;
  }
  // "h" has no dot, so whether or not it splits the result comes from the kind, and a custom kind
  // takes the default branch.
  EXPECT_EQ(remoteMediaFileExtension(QuorvelMessageContentKind::custom("X"), "h"), "dat");
}

// The parts of an attachment card that a download uses, and what its two
// completions were told.
class Card : public QuorvelMediaDownloadCard {
 public:
  // Starts as a card at rest, icon set and indicator hidden, so the tests can see both change.
  Card() {
    icon_->setImage(UIImage::systemImageNamed("waveform"));
    indicator_->setHidden(true);
  }
  UIView& cardView() override { return *view_; }
  UIActivityIndicatorView& downloadIndicator() override { return *indicator_; }
  UILabel& titleLabel() override { return *title_; }
  UIImageView& iconImageView() override { return *icon_; }
  // Returned by reference because the download code both reads this slot and stores the new task
  // in it.
  std::shared_ptr<platform::http::HttpTask>& remoteMediaTask() override { return task_; }
  void finishImageLoad(std::optional<std::string> file) override {
    // A failure is recorded as text instead of being dropped, so it shows up in the path
    // comparisons.
    images.push_back(file.value_or("(failed)"));
  }
  void finishMediaLoad(std::optional<std::string> file,
                       const QuorvelMessageContentKind& kind) override {
    media.push_back(file.value_or("(failed)"));
    kinds.push_back(kind);
  }

  std::shared_ptr<UIView> view_ = std::make_shared<UIView>();
  std::shared_ptr<UIActivityIndicatorView> indicator_ = std::make_shared<UIActivityIndicatorView>();
  std::shared_ptr<UILabel> title_ = std::make_shared<UILabel>();
  std::shared_ptr<UIImageView> icon_ = std::make_shared<UIImageView>();
  // Neither completion clears it, so a card that got a task refuses further starts even after the
  // answer.
  std::shared_ptr<platform::http::HttpTask> task_;
  std::vector<std::string> images;
  std::vector<std::string> media;
  std::vector<QuorvelMessageContentKind> kinds;
};

class CardDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    QuorvelRemoteMediaLoader::Configuration configuration;
    configuration.cacheDirectory = folder_.path() + "/Quorvel/Media";
    loader_ = QuorvelRemoteMediaLoader::create(configuration);
    qtest::HttpTestServer::Reply reply;
    reply.body = "voice bytes";
    server_.SetReply(reply);
  }
  std::string Address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the loader before the cache
  // folder, the server and the loop.
  LoaderTestLoop loop_;
  qtest::HttpTestServer server_;
  qtest::TempDir folder_{"card_download"};
  std::shared_ptr<QuorvelRemoteMediaLoader> loader_;
};

TEST_F(CardDownloadTest, ShowsTheDownloadAndStartsItOnce) {
  auto card = std::make_shared<Card>();
  card->title_->setText("语音消息");
  card->title_->setTextColor(UIColor::fromHex(0x0F172A));
  const std::string address = Address("/v/voice");
  startMediaDownload(address, Kind::audio, card, loader_.get());
  EXPECT_TRUE(card->indicator_->isAnimating());
  EXPECT_FALSE(card->indicator_->isHidden());
  EXPECT_EQ(card->indicator_->tintColor(), UIColor::fromHex(0x0F172A));
  EXPECT_EQ(card->icon_->image(), nullptr);
  EXPECT_TRUE(card->icon_->isHidden());
  EXPECT_TRUE(card->view_->isAccessibilityElement());
  EXPECT_EQ(card->view_->accessibilityLabel(), "正在下载语音消息");
  ASSERT_NE(card->task_, nullptr);

  // A second tap while it runs starts nothing.
  startMediaDownload(address, Kind::audio, card, loader_.get());
  // The image starter is refused too: the guard looks at the card's task, not at the function or
  // the kind, so the three calls make one request.
  startImageDownload(address, Kind::image, card, loader_.get());
  ASSERT_TRUE(loop_.RunUntil([&] { return !card->media.empty(); }));
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(card->images.empty());
  ASSERT_EQ(card->media.size(), 1u);
  // An address without an extension is cached as what its kind plays.
  EXPECT_EQ(card->media[0], loader_->cachedFileURL(address, "m4a"));
  EXPECT_EQ(std::filesystem::path(card->media[0]).extension(), ".m4a");
  EXPECT_EQ(qtest::ReadFileText(card->media[0]), "voice bytes");
  EXPECT_EQ(card->kinds, std::vector<QuorvelMessageContentKind>{Kind::audio});
}

TEST_F(CardDownloadTest, AnImageCardWithoutATitleIsMediaAndGetsTheImageCompletion) {
  auto card = std::make_shared<Card>();
  const std::string address = Address("/p/photo");
  // Already cached: the answer comes at once, without a task.
  std::filesystem::create_directories(loader_->cacheDirectory());
  // The address has no extension, so the file has to lie under the image kind's "jpg" for the
  // loader to find it.
  ASSERT_TRUE(qtest::WriteFileText(loader_->cachedFileURL(address, "jpg"), "jpeg"));
  startImageDownload(address, Kind::image, card, loader_.get());
  EXPECT_EQ(card->view_->accessibilityLabel(), "正在下载媒体");
  // No loop has run up to here, so the completion must have been called inside startImageDownload.
  EXPECT_EQ(card->images, std::vector<std::string>{loader_->cachedFileURL(address, "jpg")});
  EXPECT_TRUE(card->media.empty());
  EXPECT_EQ(card->task_, nullptr);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CardDownloadTest, ACardGoneBeforeTheAnswerIsNotCalled) {
  auto card = std::make_shared<Card>();
  startMediaDownload(Address("/d/report.pdf"), Kind::file, card, loader_.get());
  std::weak_ptr<Card> weak = card;
  // A reference of the test's own keeps the task within reach after the card and its slot are
  // gone.
  auto task = card->task_;
  ASSERT_NE(task, nullptr);
  card.reset();
  // Expiry proves that the pending callback holds no strong reference to the card.
  EXPECT_TRUE(weak.expired());
  ASSERT_TRUE(loop_.RunUntil([&] { return task->finished(); }));
  // The answer is handed on only to a card that is still there (the
  // sanitizer would see a call into the freed one).
  loop_.RunUntilIdle();
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
