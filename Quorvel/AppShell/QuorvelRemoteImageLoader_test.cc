/*
 * Runs the loader, the cell binding built on it and the image cache through their edge cases, with
 * a local HTTP server and a test loop in place of the network and the application's main loop.
 * Downloads answer only while the test loop runs, so a test starts a load, arranges what the
 * server does, then runs the loop until the answer has been counted. Replies held partway let a
 * test clear, cancel or destroy something at a known point inside a transfer. Request counts on
 * the server show whether an answer came from the cache.
 */
#include "Quorvel/AppShell/QuorvelRemoteImageLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Loaders/LoaderTestLoop.h"
#include "Quorvel/AppShell/QuorvelRemoteImageBinding.h"
#include "platform/graphics/image_codec.h"
#include "tests/support/http_test_server.h"

namespace {

using Image = QuorvelRemoteImageLoader::Image;

// Fills the alpha byte as well as the colours, so the picture is half transparent; the scaling
// test relies on this when it expects alpha 0x80 from a PNG. Tests tell pictures apart by their
// size. A failed encoding gives an empty string.
std::string PngOfSize(int width, int height) {
  auto bitmap = std::make_shared<platform::uikit::CGImage>(width, height);
  for (uint8_t& byte : bitmap->rgba()) byte = 0x80;
  auto image = platform::uikit::UIImage::imageWithCGImage(bitmap);
  return platform::uikit::UIImagePNGRepresentation(*image).value_or("");
}

// One answer as the test sees it.
struct Answer {
  // A count rather than a flag, so that a second answer to the same load would be noticed.
  int calls = 0;
  Image image;
  bool onMainQueue = false;
};

class RemoteImageLoaderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    png_ = PngOfSize(3, 2);
  }

  std::string Address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  // The completion writes through a reference, so the Answer has to stay alive until the load has
  // answered.
  std::shared_ptr<platform::http::HttpTask> Load(const std::optional<std::string>& address,
                                                 Answer& answer) {
    return loader_->loadImage(address, [this, &answer](Image image) {
      ++answer.calls;
      answer.image = std::move(image);
      answer.onMainQueue = loop_.loop().IsCurrent();
    });
  }

  void Serve(int status, std::string body) { server_.SetReply(ClosingReply(status, body)); }

  // Members are destroyed in reverse order, so the loader goes before the server and the loop it
  // worked with.
  LoaderTestLoop loop_;
  qtest::HttpTestServer server_;
  std::shared_ptr<QuorvelRemoteImageLoader> loader_ = QuorvelRemoteImageLoader::create();
  std::string png_;
};

TEST_F(RemoteImageLoaderThreads, RejectedAddressesAnswerAtOnceWithoutRequest) {
  // The first three are empty once trimmed, the next two have a scheme the loader refuses, and the
  // last two must either fail to split or come out without an accepted scheme.
  const std::vector<std::optional<std::string>> rejected = {
      std::nullopt,
      "",
      " \n\t",
      "ftp://127.0.0.1/a.png",
      "file:///tmp/a.png",
      "127.0.0.1/a.png",
      "http://bad host/a.png",
  };
  for (const auto& address : rejected) {
    Answer answer;
    EXPECT_EQ(Load(address, answer), nullptr) << address.value_or("(none)");
    EXPECT_EQ(answer.calls, 1) << address.value_or("(none)");
    EXPECT_EQ(answer.image, nullptr);
  }
  // Checks connections, not just requests: a rejected address must not even reach the server.
  EXPECT_EQ(server_.accepted(), 0);
}

TEST_F(RemoteImageLoaderThreads, LoadsUnderTrimmedTextAndAnswersLaterCallsFromCache) {
  Serve(200, png_);
  const std::string address = Address("/a.png");
  // Scheme in capitals, blanks before and a line break after.
  std::string written = "  HTTP" + address.substr(4) + "\n";
  Answer first;
  auto task = Load(written, first);
  ASSERT_NE(task, nullptr);
  // The answer is queued on the main queue, so it cannot arrive before the loop runs below.
  EXPECT_EQ(first.calls, 0) << "a download never answers inside the call";
  ASSERT_TRUE(loop_.RunUntil([&] { return first.calls > 0; }));
  EXPECT_EQ(first.calls, 1);
  ASSERT_NE(first.image, nullptr);
  EXPECT_TRUE(first.onMainQueue);
  EXPECT_EQ(first.image->size().width, 3);

  Answer hit;
  // The same text as before without the blanks, so it trims to the same cache key. The capitals
  // are kept because the key is the trimmed text as written, not a normalised address.
  EXPECT_EQ(Load("HTTP" + address.substr(4), hit), nullptr);
  EXPECT_EQ(hit.calls, 1);
  EXPECT_EQ(hit.image, first.image);
  EXPECT_EQ(server_.requests().size(), 1u);
}

// A download is decoded at most at the loader's pixel limit, scaled down
// while it is decoded and keeping its proportions and colour.
TEST_F(RemoteImageLoaderThreads, LargePicturesAreDecodedScaledDownToThePixelLimit) {
  QuorvelRemoteImageLoader::Configuration configuration;
  // The 640 x 480 source has 307200 pixels. Boxes of 6 give 107 x 80 = 8560, which fits, while
  // boxes of 5 would give 128 x 96 = 12288. For the JPEG an eighth gives 80 x 60 = 4800, while a
  // quarter would give 160 x 120 = 19200. The 3 x 2 picture is under the limit and keeps its size.
  configuration.maxDecodedPixels = 10000;
  loader_ = QuorvelRemoteImageLoader::create(configuration);
  auto bitmap = std::make_shared<platform::uikit::CGImage>(640, 480);
  for (uint8_t& byte : bitmap->rgba()) byte = 0x80;
  auto picture = platform::uikit::UIImage::imageWithCGImage(bitmap);
  struct Case {
    const char* path;
    std::string body;
    int width, height;
    int alpha;  // a JPEG has none of its own
  };
  const Case cases[] = {
      // In boxes of 6 x 6 pixels, the smallest whole box that fits.
      {"/big.png", platform::uikit::UIImagePNGRepresentation(*picture).value_or(""), 107, 80, 0x80},
      // At an eighth, the largest of the decoder's own scales that fits.
      {"/big.jpg", platform::uikit::UIImageJPEGRepresentation(*picture, 0.9).value_or(""), 80, 60,
       0xFF},
      {"/small.png", png_, 3, 2, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_FALSE(c.body.empty());
    Serve(200, c.body);
    Answer answer;
    Load(Address(c.path), answer);
    ASSERT_TRUE(loop_.RunUntil([&] { return answer.calls > 0; }));
    ASSERT_NE(answer.image, nullptr);
    const platform::uikit::CGImage& decoded = *answer.image->CGImage();
    EXPECT_EQ(decoded.width(), c.width);
    EXPECT_EQ(decoded.height(), c.height);
    const uint8_t* middle = decoded.pixel(decoded.width() / 2, decoded.height() / 2);
    // The small tolerance leaves room for JPEG's lossy coding.
    EXPECT_NEAR(middle[0], 0x80, 2);
    EXPECT_EQ(middle[3], c.alpha);
  }
}

TEST_F(RemoteImageLoaderThreads, FailedAnswersGiveNoImageAndAreNotCached) {
  struct Case {
    int status;
    std::string body;
  };
  // The 404 and 500 replies carry a valid PNG, so only the status can be what rejects them. The
  // other two succeed as requests but have a body that cannot be decoded, or none.
  const std::vector<Case> cases = {
      {404, png_}, {500, png_}, {200, "<html><body>not an image</body></html>"}, {200, ""}};
  size_t expected_requests = 0;
  for (const Case& c : cases) {
    Serve(c.status, c.body);
    // Each address is loaded twice: if a failure were remembered, the second attempt would return
    // no task and the server would see fewer than the eight requests expected.
    for (int attempt = 0; attempt < 2; ++attempt) {
      Answer answer;
      ASSERT_NE(Load(Address("/broken.png"), answer), nullptr) << c.status;
      ASSERT_TRUE(loop_.RunUntil([&] { return answer.calls > 0; }));
      EXPECT_EQ(answer.image, nullptr) << c.status << " " << c.body;
      ++expected_requests;
    }
  }
  EXPECT_EQ(server_.requests().size(), expected_requests);
  EXPECT_EQ(loader_->imageCache().count(), 0u);
}

TEST_F(RemoteImageLoaderThreads, ClearWhileLoadingDropsTheImage) {
  qtest::HttpTestServer::Reply reply = ClosingReply(200, png_);
  // The server holds the reply partway until ReleasePiece, which guarantees that clearCache falls
  // between the start of the load and its answer.
  reply.pieces = {20};
  server_.SetReply(reply);
  Answer answer;
  ASSERT_NE(Load(Address("/late.png"), answer), nullptr);
  ASSERT_TRUE(server_.WaitForHeldPieces(1));
  loader_->clearCache();
  EXPECT_EQ(loader_->cacheGeneration(), 1);
  server_.ReleasePiece();
  ASSERT_TRUE(loop_.RunUntil([&] { return answer.calls > 0; }));
  // The download itself succeeds, but it began under generation 0 and the loader is now at 1, so
  // the image is neither handed over nor stored.
  EXPECT_EQ(answer.image, nullptr);
  EXPECT_EQ(loader_->imageCache().count(), 0u);

  // A load begun after the clearing carries the new generation and must work as usual, this time
  // with a reply sent without a hold.
  reply.pieces.clear();
  server_.SetReply(reply);
  Answer again;
  ASSERT_NE(Load(Address("/late.png"), again), nullptr);
  ASSERT_TRUE(loop_.RunUntil([&] { return again.calls > 0; }));
  EXPECT_NE(again.image, nullptr);
}

TEST_F(RemoteImageLoaderThreads, CancelledAndTimedOutLoadsAnswerOnceWithNoImage) {
  qtest::HttpTestServer::Reply silent;
  silent.silent = true;
  server_.SetReply(silent);

  Answer cancelled;
  auto task = Load(Address("/never.png"), cancelled);
  ASSERT_NE(task, nullptr);
  task->Cancel();
  ASSERT_TRUE(loop_.RunUntil([&] { return cancelled.calls > 0; }));
  EXPECT_EQ(cancelled.image, nullptr);
  EXPECT_TRUE(cancelled.onMainQueue);

  // The whole transfer is bounded at 30 s, silence or not.
  // (The cancelled request may or may not have gone out before its cancel.)
  const size_t before = server_.requests().size();
  // Counting from the requests already seen keeps this wait right whether or not the cancelled one
  // reached the server. The clock is moved only once the new request has arrived.
  Answer timed_out;
  ASSERT_NE(Load(Address("/never.png"), timed_out), nullptr);
  ASSERT_TRUE(server_.WaitForRequests(before + 1));
  // 29 seconds and then 1 more reach the default timeoutIntervalForResource of 30, so the load
  // must still be open after the first step and end after the second.
  loop_.Advance(std::chrono::seconds(29));
  EXPECT_EQ(timed_out.calls, 0);
  loop_.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(loop_.RunUntil([&] { return timed_out.calls > 0; }));
  EXPECT_EQ(timed_out.image, nullptr);

  // Gives any surplus answer a chance to arrive before the counts are compared with one.
  loop_.RunUntilIdle();
  EXPECT_EQ(cancelled.calls, 1);
  EXPECT_EQ(timed_out.calls, 1);
}

TEST_F(RemoteImageLoaderThreads, AnswerAfterTheLoaderIsGoneGivesNoImage) {
  qtest::HttpTestServer::Reply reply = ClosingReply(200, png_);
  reply.pieces = {20};
  server_.SetReply(reply);
  Answer answer;
  ASSERT_NE(Load(Address("/orphan.png"), answer), nullptr);
  ASSERT_TRUE(server_.WaitForHeldPieces(1));
  // Drops the fixture's owning reference while the reply is held. The queued block then fails to
  // lock its weak pointer, but it owns the completion and so still answers.
  loader_.reset();
  server_.ReleasePiece();
  ASSERT_TRUE(loop_.RunUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(answer.image, nullptr);
}

// A cell's image view, as the binding sees it.
struct FakeImageView {
  Image image;
  int placeholders = 0;
  std::vector<Image> shown;

  // The three callbacks hold a plain pointer to this object, so it must outlive the binding; the
  // tests declare the cell before the binding for that reason.
  QuorvelRemoteImageBinding::View view() {
    return {[this] { return image != nullptr; },
            [this] {
              ++placeholders;
              image = nullptr;
            },
            [this](const Image& loaded) {
              image = loaded;
              shown.push_back(loaded);
            }};
  }
};

TEST_F(RemoteImageLoaderThreads, ReusedCellNeverShowsTheImageOfItsFormerRow) {
  // The sizes identify the pictures: a width of 7 at the end proves that the second one is shown.
  const std::string first_png = PngOfSize(5, 5);
  const std::string second_png = PngOfSize(7, 7);
  server_.SetHandler([&](const qtest::HttpTestServer::Request& request) {
    if (request.url == "/first.png") {
      qtest::HttpTestServer::Reply reply = ClosingReply(200, first_png);
      reply.pieces = {20};
      return reply;
    }
    return ClosingReply(200, second_png);
  });
  for (auto variant :
       {QuorvelRemoteImageBinding::Variant::keep, QuorvelRemoteImageBinding::Variant::restart}) {
    // Without this the second round would find second.png in the cache and never exercise a
    // download that overtakes another.
    loader_->clearCache();
    FakeImageView cell;
    QuorvelRemoteImageBinding binding(cell.view(), loader_);
    binding.show(Address("/first.png"), variant);
    std::shared_ptr<platform::http::HttpTask> first_task = binding.task();
    ASSERT_NE(first_task, nullptr);
    // The server's count of held pieces runs on across both rounds, hence 1 in the first and 2 in
    // the second.
    ASSERT_TRUE(
        server_.WaitForHeldPieces(variant == QuorvelRemoteImageBinding::Variant::keep ? 1 : 2));

    binding.show(" " + Address("/second.png"), variant);
    EXPECT_TRUE(first_task->cancelRequested());
    EXPECT_EQ(binding.configuredURL(), Address("/second.png"));
    ASSERT_TRUE(loop_.RunUntil([&] { return !cell.shown.empty() && binding.task() == nullptr; }));
    // The former row's reply is let go only after the new image is shown, the order in which a
    // stale answer could overwrite it.
    server_.ReleasePiece();
    loop_.RunUntilIdle();
    ASSERT_EQ(cell.shown.size(), 1u);
    EXPECT_EQ(cell.shown[0]->size().width, 7);
  }
}

TEST_F(RemoteImageLoaderThreads, KeepVariantLeavesTheShownImageWhileRestartLoadsAgain) {
  Serve(200, png_);
  FakeImageView cell;
  QuorvelRemoteImageBinding binding(cell.view(), loader_);
  binding.show(Address("/a.png"), QuorvelRemoteImageBinding::Variant::keep);
  ASSERT_TRUE(loop_.RunUntil([&] { return cell.image != nullptr; }));
  // Taken as a baseline, since the test cares only about placeholders added after the image is up.
  const int placeholders = cell.placeholders;

  // The trailing blank is trimmed away, so this is the address already shown and the call changes
  // nothing.
  binding.show(Address("/a.png") + " ", QuorvelRemoteImageBinding::Variant::keep);
  EXPECT_EQ(cell.placeholders, placeholders) << "an image is shown: no placeholder over it";
  EXPECT_EQ(cell.shown.size(), 1u);

  // From the cache: the answer comes inside the call and no task is kept.
  binding.show(Address("/a.png"), QuorvelRemoteImageBinding::Variant::restart);
  EXPECT_EQ(cell.placeholders, placeholders + 1);
  EXPECT_EQ(cell.shown.size(), 2u);
  EXPECT_EQ(binding.task(), nullptr);

  // No address clears the cell even under keep, which otherwise spares a shown image.
  binding.show(std::nullopt, QuorvelRemoteImageBinding::Variant::keep);
  EXPECT_EQ(cell.image, nullptr);
  EXPECT_EQ(binding.configuredURL(), std::nullopt);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(RemoteImageLoaderThreads, BindingGoneWithItsViewCancelsAndDropsTheAnswer) {
  qtest::HttpTestServer::Reply reply = ClosingReply(200, png_);
  reply.pieces = {20};
  server_.SetReply(reply);
  FakeImageView cell;
  std::shared_ptr<platform::http::HttpTask> task;
  {
    QuorvelRemoteImageBinding binding(cell.view(), loader_);
    binding.show(Address("/gone.png"), QuorvelRemoteImageBinding::Variant::restart);
    // Copied out because the binding is destroyed at the end of this block, and the task's state
    // is checked afterwards.
    task = binding.task();
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(server_.WaitForHeldPieces(1));
  }
  EXPECT_TRUE(task->cancelRequested());
  ASSERT_TRUE(loop_.RunUntil([&] { return task->finished(); }));
  server_.ReleasePiece();
  loop_.RunUntilIdle();
  EXPECT_TRUE(cell.shown.empty());
}

TEST(ImageCache, EvictsTheImagesUsedLongestAgoPastItsCostLimit) {
  // An image costs four bytes a pixel: 10 x 10 costs 400, so a, b and c fill the limit of 1200
  // exactly and d forces one out.
  auto image = [](int side) {
    return platform::uikit::UIImage::imageWithCGImage(
        std::make_shared<platform::uikit::CGImage>(side, side));
  };
  QuorvelImageCache cache(3 * 10 * 10 * 4);  // room for three 10x10 images
  cache.setObject(image(10), "a");
  cache.setObject(image(10), "b");
  cache.setObject(image(10), "c");
  ASSERT_NE(cache.objectForKey("a"), nullptr);  // "b" is now the oldest
  cache.setObject(image(10), "d");
  EXPECT_EQ(cache.objectForKey("b"), nullptr);
  EXPECT_NE(cache.objectForKey("a"), nullptr);
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.totalCost(), cache.totalCostLimit());

  // Replacing a key frees what it held; an image over the whole limit is not kept.
  cache.setObject(image(5), "a");
  // The images c and d cost 400 each and the new 5 x 5 one costs 100, 900 in all.
  EXPECT_EQ(cache.totalCost(), 2u * 400 + 100);
  // A 20 x 20 image costs 1600, over the limit of 1200 by itself. It is turned away without
  // evicting the three already held.
  cache.setObject(image(20), "huge");
  EXPECT_EQ(cache.objectForKey("huge"), nullptr);
  EXPECT_EQ(cache.count(), 3u);
  cache.removeAllObjects();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.totalCost(), 0u);
}

}  // namespace
