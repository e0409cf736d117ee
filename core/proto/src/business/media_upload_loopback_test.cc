// Media uploads through the real transport: the token from the IM test
// server on the long link, the file to a loopback storage server on the
// short link.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/proto/src/business/media_upload.h"
#include "core/stn/stn_logic.h"
#include "tests/support/call_log.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/im_server/im_upload_service.h"
#include "tests/support/storage_test_server.h"
#include "tests/support/wait_until.h"

namespace core::stn::testing {
namespace {

using qtest::StorageTestServer;
using qtest::im::ImUploadService;
using qtest::im::ImUploadToken;

// Called on the transport's threads.
class WaitingMedia : public UpdateMediaCallback {
 public:
  // Both kinds of result go into one list as text, so a single comparison checks the kind, the
  // value and that there was only one.
  void onSuccess(const std::string& remoteUrl) override { Final("success " + remoteUrl); }
  void onFailure(int errorCode) override { Final("failure " + std::to_string(errorCode)); }
  void onProgress(int64_t uploaded, int64_t total) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.emplace_back(uploaded, total);
  }
  // A failing upload ends only after its retries, each with the whole body
  // to send; under a sanitizer on a loaded machine that nears the usual bound.
  bool WaitForFinal() { return finals_.WaitFor(1, 3 * qtest::kWaitUntilMs); }
  std::vector<std::string> finals() { return finals_.Get(); }
  std::vector<std::pair<int64_t, int64_t>> progress() {
    // Returns a copy made under the lock, since the transport's threads may still be adding
    // reports.
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
  }

 private:
  void Final(const std::string& text) { finals_.Add(text); }
  qtest::CallLog finals_;
  std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> progress_;
};

// A repeatable pattern that starts 0, 16, 32, 49 and holds zero bytes as well as bytes above 127,
// so a body handled as text would not compare equal.
std::string FileBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  return bytes;
}

class MediaUploadLoopbackThreads : public qtest::ImLoopbackFixture {
 protected:
  void SetUp() override {
    // A failed ASSERT in a called function only leaves that function; the wrapper makes this SetUp
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(ImLoopbackFixture::SetUp());
    ASSERT_TRUE(storage_.ok());
    ASSERT_NO_FATAL_FAILURE(LogInWithCachedRoute("alice"));
    // The login's own message pull has to end first, or its tasks would mix with the upload's.
    ASSERT_TRUE(WaitForCaughtUp()) << Describe();
  }

  // Waits until the transport holds no task: no further report can come.
  bool WaitForTransportIdle() {
    return qtest::WaitUntil([] { return PendingTaskCount() == 0; });
  }

  // Declared before uploads_, whose token names this server's port: members are built in the order
  // of their declaration.
  StorageTestServer storage_;
  ImUploadService uploads_{
      server_, ImUploadToken{"http://cdn.test", "storage-token", "127.0.0.1", storage_.port()}};
  WaitingMedia result_;
};

TEST_F(MediaUploadLoopbackThreads, FileReachesTheStorageServerAndComesBackAsItsUrl) {
  const std::string file = FileBytes(2 * 1024 * 1024);
  // The 0 says nothing about the upload, whose outcome comes only through result_.
  ASSERT_EQ(UploadGeneralMedia("photo.jpg", file, 1, &result_), 0);
  ASSERT_TRUE(result_.WaitForFinal());
  // The final result alone does not show that the transport is done; once it is idle, the lists
  // read below can no longer grow.
  ASSERT_TRUE(WaitForTransportIdle());

  std::vector<qtest::im::ImTokenRequest> asked = uploads_.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].topic, "GQNUT");
  EXPECT_EQ(asked[0].user, "alice");
  EXPECT_TRUE(asked[0].readable);
  EXPECT_EQ(asked[0].media_type, 1);

  std::vector<StorageTestServer::Upload> stored = storage_.uploads();
  ASSERT_EQ(stored.size(), 1u);
  const StorageTestServer::Upload& upload = stored[0];
  EXPECT_EQ(upload.method, "POST");
  EXPECT_EQ(upload.url, "/fs");
  EXPECT_EQ(upload.headers.at("content-type"),
            "multipart/form-data; boundary=--727f6ee7446cbf7263");
  EXPECT_EQ(upload.headers.at("content-length"), std::to_string(upload.body.size()));
  EXPECT_EQ(upload.token, "storage-token");
  EXPECT_EQ(upload.file_type, "image_jpeg");
  // Compared with == inside EXPECT_TRUE so that a mismatch prints the size and not two megabytes
  // of bytes.
  EXPECT_TRUE(upload.file == file) << "file of " << upload.file.size() << " bytes";
  // Only the account and the media type can be foretold; the seconds and the random characters
  // after them differ from run to run. rfind from position 0 tests for a prefix.
  EXPECT_EQ(upload.key.rfind("alice-1-", 0), 0u) << upload.key;
  // The expected URL uses the key the storage server received, which ties the caller's result to
  // the stored object.
  EXPECT_EQ(result_.finals(), std::vector<std::string>{"success http://cdn.test/" + upload.key});

  // The send reports its progress on the way (the server's small receive
  // buffer makes it go in pieces), never for more than the request.
  std::vector<std::pair<int64_t, int64_t>> progress = result_.progress();
  EXPECT_FALSE(progress.empty());
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_GT(progress[i].second, 51200);
    // Strictly less: no report shows the whole request as sent; the end is told by onSuccess.
    EXPECT_LT(progress[i].first, progress[i].second);
    if (i > 0) {
      // Equal neighbours are allowed, but the amount sent must not go back.
      EXPECT_GE(progress[i].first, progress[i - 1].first);
    }
  }
}

TEST_F(MediaUploadLoopbackThreads, StorageServerThatClosesMidBodyFailsTheUploadOnce) {
  storage_.CloseMidBody(4096);
  ASSERT_EQ(UploadGeneralMedia("clip.mp4", FileBytes(8 * 1024 * 1024), 3, &result_), 0);
  ASSERT_TRUE(result_.WaitForFinal());
  ASSERT_TRUE(WaitForTransportIdle());
  // At least one, because retries may be cut off in the same way; however many there are, the
  // caller must see a single failure.
  EXPECT_GE(storage_.closed_mid_body(), 1);
  EXPECT_TRUE(storage_.uploads().empty());
  std::vector<std::string> finals = result_.finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].rfind("failure ", 0), 0u) << finals[0];
  // The exact code is left open, but it must not be 0, which would read as no error.
  EXPECT_NE(finals[0], "failure 0");
}

TEST_F(MediaUploadLoopbackThreads, RefusedTokenOrStorageErrorEndsInOneFailure) {
  uploads_.SetStatus(9);
  ASSERT_EQ(UploadGeneralMedia("a.png", "png", 4, &result_), 0);
  ASSERT_TRUE(result_.WaitForFinal());
  // The status of the token answer reaches the caller unchanged, through onPublishFailure.
  EXPECT_EQ(result_.finals(), std::vector<std::string>{"failure 9"});
  // The upload task is made only after a good token answer, so the storage server must not even
  // see a connection.
  EXPECT_EQ(storage_.connections(), 0);

  // A fresh recorder, because result_ already holds a final and its WaitForFinal would return at
  // once.
  WaitingMedia second;
  uploads_.SetStatus(0);
  // This time the token is granted and the storage server itself answers with an error, so the
  // failure comes from the second step.
  storage_.SetAnswer(500, "busy");
  ASSERT_EQ(UploadGeneralMedia("a.png", "png", 4, &second), 0);
  ASSERT_TRUE(second.WaitForFinal());
  // The recorder is local to this test, so the transport must be done with it before it goes out
  // of scope.
  ASSERT_TRUE(WaitForTransportIdle());
  std::vector<std::string> finals = second.finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].rfind("failure ", 0), 0u) << finals[0];
  EXPECT_NE(finals[0], "failure 0");
}

}  // namespace
}  // namespace core::stn::testing
