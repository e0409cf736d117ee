/*
 * Checks cache names by direct calls, and loading with a loader whose cache lies in a temporary
 * folder and whose addresses point to a local test server. A download test sets the server's
 * reply, calls Load, which records the outcome in an Answer, and runs loop_ until the completion
 * has come. Rejected addresses and cached files are checked without running the loop, because they
 * answer before Load returns.
 */
#include "Quorvel/AppShell/Loaders/QuorvelRemoteMediaLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Loaders/LoaderTestLoop.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoteMediaCacheName, FollowsTheAddressAndAWordOfAnExtension) {
  struct Case {
    std::string address;
    std::optional<std::string> extension;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"https://cdn.example.com/v/a.m4a", "M4A", "aHR0cHM6Ly9jZG4uZXhhbXBsZS5jb20vdi9hLm00YQ.m4a"},
      // The URL-safe substitutions: these bytes encode to "+" and "/" in the
      // standard alphabet.
      {"http://h/?>~~", "dat", "aHR0cDovL2gvPz5-fg.dat"},
      {"http://h/???", "dat", "aHR0cDovL2gvPz8_.dat"},
      {"http://h/?>", "dat", "aHR0cDovL2gvPz4.dat"},
      {"http://h/a", ".tar.gz", "aHR0cDovL2gvYQ.targz"},
      {"http://h/a", "", "aHR0cDovL2gvYQ.media"},
      {"http://h/a", "...", "aHR0cDovL2gvYQ.media"},
      {"http://h/a", std::nullopt, "aHR0cDovL2gvYQ.media"},
      {"http://h/a", "ÄB-1", "aHR0cDovL2gvYQ.äb1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuorvelRemoteMediaLoader::CacheFileName(c.address, c.extension), c.name)
        << c.address << " " << c.extension.value_or("(none)");
  }
  // Letter case in the address counts, unlike in the extension, because the name is made from the
  // address bytes as they are.
  EXPECT_NE(QuorvelRemoteMediaLoader::CacheFileName("http://h/A", "jpg"),
            QuorvelRemoteMediaLoader::CacheFileName("http://h/a", "jpg"));
}

TEST(RemoteMediaCacheName, LongAddressesAreNamedByTheirDigestWithinTheFileNameLimit) {
  // Both addresses have 436 bytes and share the first 36, so names made by cutting the encoded
  // text to length would be equal. The digest covers the whole address and keeps them apart.
  const std::string long_a = "https://cdn.example.com/v/a.mp4?sig=" + std::string(400, 'a');
  const std::string long_b = "https://cdn.example.com/v/a.mp4?sig=" + std::string(400, 'b');
  const std::string name = QuorvelRemoteMediaLoader::CacheFileName(long_a, "mp4");
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 4), ".mp4");
  EXPECT_NE(name, QuorvelRemoteMediaLoader::CacheFileName(long_b, "mp4"));
  // Too long even beside the 43 characters of a digest, so the extension itself has to be cut, to
  // 211 bytes.
  const std::string huge_extension(300, 'x');
  EXPECT_LE(QuorvelRemoteMediaLoader::CacheFileName(long_a, huge_extension).size(), 255u);
  // A name just inside the limit stays the address's own.
  const std::string fits = "http://h/" + std::string(177, 'p');  // 186 bytes -> 248 characters
  // 248 + 1 + 3 = 252 shows that the address was encoded; a digest name would come to 47.
  EXPECT_EQ(QuorvelRemoteMediaLoader::CacheFileName(fits, "mp4").size(), 252u);
}

// Gives each test its own loader and an empty cache. The cache folder lies two levels below the
// temporary one, so the loader's constructor has to create it before Entries can list it.
class RemoteMediaLoaderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_FALSE(folder_.path().empty());
    QuorvelRemoteMediaLoader::Configuration configuration;
    configuration.cacheDirectory = folder_.path() + "/Quorvel/Media";
    loader_ = QuorvelRemoteMediaLoader::create(configuration);
  }

  std::string Address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  struct Answer {
    int calls = 0;
    std::optional<std::string> file;
  };

  // The completion writes through a reference to answer, so answer has to live until the
  // completion has run.
  std::shared_ptr<platform::http::HttpTask> Load(const std::optional<std::string>& address,
                                                 const std::optional<std::string>& extension,
                                                 Answer& answer) {
    return loader_->loadMedia(address, extension, [&answer](std::optional<std::string> file) {
      ++answer.calls;
      answer.file = std::move(file);
    });
  }

  // Hidden names are listed too, so a temporary download file left behind makes the checks on this
  // list fail.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(loader_->cacheDirectory())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the loader while the folder,
  // the server and the loop still exist.
  LoaderTestLoop loop_;
  qtest::HttpTestServer server_;
  qtest::TempDir folder_{"media_loader"};
  std::shared_ptr<QuorvelRemoteMediaLoader> loader_;
};

TEST_F(RemoteMediaLoaderThreads, RejectedAddressesAnswerAtOnceWithoutRequest) {
  // The first three are empty after trimming, the next two have another scheme, "a.m4a" has none,
  // and the last has a space in its host.
  const std::vector<std::optional<std::string>> rejected = {
      std::nullopt,       "", "  \n", "ftp://127.0.0.1/a.m4a", "file:///etc/passwd", "a.m4a",
      "http://bad host/a"};
  for (const auto& address : rejected) {
    Answer answer;
    EXPECT_EQ(Load(address, "m4a", answer), nullptr);
    // Counted without running the loop, which shows that the completion was called before Load
    // returned.
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.file, std::nullopt);
  }
  EXPECT_EQ(server_.accepted(), 0);
}

TEST_F(RemoteMediaLoaderThreads, DownloadsOnceAndThenAnswersFromTheFile) {
  server_.SetReply(ClosingReply(200, "voice bytes"));
  const std::string address = Address("/v/a.m4a");
  Answer first;
  // The blanks around the address and the capitals of the extension must not reach the file name,
  // so the path checked below is that of the plain address with "m4a".
  ASSERT_NE(Load("  " + address + "\n", "M4A", first), nullptr);
  // A download answers through the main queue, so nothing may have come before the loop runs.
  EXPECT_EQ(first.calls, 0);
  ASSERT_TRUE(loop_.RunUntil([&] { return first.calls > 0; }));
  ASSERT_TRUE(first.file.has_value());
  EXPECT_EQ(*first.file, loader_->cachedFileURL(address, "m4a"));
  EXPECT_EQ(qtest::ReadFileText(*first.file), "voice bytes");
  EXPECT_EQ(Entries(), std::vector<std::string>{fs::path(*first.file).filename().string()})
      << "no download leftovers beside the file";

  Answer second;
  // The null task and the request count, still at one, show that the second answer came from the
  // file.
  EXPECT_EQ(Load(address, "m4a", second), nullptr);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(second.file, first.file);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(RemoteMediaLoaderThreads, VeryLongAddressIsStillCached) {
  server_.SetReply(ClosingReply(200, "clip"));
  std::string address = Address("/v/clip.mp4?signature=");
  // 400 bytes encode to 534 characters, well over the limit, so the file goes under its digest
  // name. The second load has to arrive at the same name to find it.
  address += std::string(400 - address.size(), 'z');
  ASSERT_EQ(address.size(), 400u);
  Answer first;
  ASSERT_NE(Load(address, "mp4", first), nullptr);
  ASSERT_TRUE(loop_.RunUntil([&] { return first.calls > 0; }));
  ASSERT_TRUE(first.file.has_value());
  EXPECT_EQ(qtest::ReadFileText(*first.file), "clip");
  Answer second;
  EXPECT_EQ(Load(address, "mp4", second), nullptr);
  EXPECT_EQ(second.file, first.file);
}

TEST_F(RemoteMediaLoaderThreads, FailedAnswersLeaveNoFile) {
  // All three statuses lie outside 200 to 299, so the body that comes with them must not be
  // stored.
  for (int status : {404, 500, 304}) {
    server_.SetReply(ClosingReply(status, "error page"));
    Answer answer;
    ASSERT_NE(Load(Address("/missing.dat"), "dat", answer), nullptr);
    ASSERT_TRUE(loop_.RunUntil([&] { return answer.calls > 0; }));
    EXPECT_EQ(answer.file, std::nullopt) << status;
    EXPECT_TRUE(Entries().empty()) << status;
  }
  // The same address is requested each time: a failure is not remembered and does not stop a later
  // try.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(RemoteMediaLoaderThreads, DownloadEndingAfterAClearIsDropped) {
  qtest::HttpTestServer::Reply reply = ClosingReply(200, "account one's media");
  // The reply is held back after its first piece, so the clear below falls between the start and
  // the end of the transfer.
  reply.pieces = {30};
  server_.SetReply(reply);
  Answer answer;
  ASSERT_NE(Load(Address("/private.jpg"), "jpg", answer), nullptr);
  ASSERT_TRUE(server_.WaitForHeldPieces(1));
  // Nothing is in the folder yet, hence 0, but the generation still moves on. StoreDownload later
  // finds its number stale and deletes its temporary file.
  EXPECT_EQ(loader_->clearCache(), 0);
  server_.ReleasePiece();
  ASSERT_TRUE(loop_.RunUntil([&] { return answer.calls > 0; }));
  EXPECT_EQ(answer.file, std::nullopt);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(RemoteMediaLoaderThreads, ClearRemovesAllButHiddenEntries) {
  EXPECT_EQ(loader_->clearCache(), 0);
  ASSERT_TRUE(qtest::WriteFileText(loader_->cachedFileURL("http://h/a", "m4a"), "a"));
  ASSERT_TRUE(qtest::WriteFileText(loader_->cachedFileURL("http://h/b", "mp4"), "b"));
  fs::create_directories(loader_->cacheDirectory() + "/folder/inner");
  ASSERT_TRUE(qtest::WriteFileText(loader_->cacheDirectory() + "/.hidden", "kept"));
  // Two files and one folder: the folder counts once, although "inner" is removed with it.
  EXPECT_EQ(loader_->clearCache(), 3);
  EXPECT_EQ(Entries(), std::vector<std::string>{".hidden"});

  // With the folder gone the listing fails, and clearCache reports 0 instead of throwing.
  fs::remove_all(loader_->cacheDirectory());
  EXPECT_EQ(loader_->clearCache(), 0) << "a missing folder";
}

TEST_F(RemoteMediaLoaderThreads, AnyFileAtTheCachePathCounts) {
  const std::string address = Address("/x.dat");
  // An empty file is enough, because loadMedia asks only whether something is at the path and
  // looks at neither size nor content.
  ASSERT_TRUE(qtest::WriteFileText(loader_->cachedFileURL(address, "dat"), ""));
  Answer answer;
  EXPECT_EQ(Load(address, "dat", answer), nullptr);
  EXPECT_EQ(answer.file, loader_->cachedFileURL(address, "dat"));
  EXPECT_EQ(server_.accepted(), 0);
}

}  // namespace
