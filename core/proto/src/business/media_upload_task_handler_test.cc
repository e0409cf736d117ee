/*
 * Drives the upload handler through a fake transport and checks which calls reach the upload
 * callback. A test starts a task, asks the transport for its request, feeds it an answer or an
 * end, and compares the recorded calls as a whole list, so an extra call fails as surely as a
 * missing one. The fixture opens a new session generation before each test, and the test that
 * needs stale tasks opens another one halfway.
 */
#include "core/proto/src/business/media_upload_task_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/business/upload_task.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_transport.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;

class RecordingUpload : public UploadMediaCallback {
 public:
  void onSuccess(const std::string& key) override { calls.push_back("success " + key); }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  void onProgress(int64_t, int64_t) override { calls.push_back("progress"); }
  void onCanceled() override { calls.push_back("canceled"); }
  std::vector<std::string> calls;
};

class MediaUploadTaskHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(folder_.path());
    app_->Install();
    app_->SetDeviceInfo(qtest::FakeDeviceInfo("client-1"));
    ASSERT_TRUE(app_->SetAccount("alice"));
    core::proto::ClearPayloadKeys();
    core::proto::SetBuiltinPayloadKey("builtin-key-0001");
    // Tasks started from here on belong to this generation; the next call of the same function
    // makes them stale.
    NextSessionGeneration();
    hub_.SetUploadTaskHandler(&MediaUploadTaskHandler::Instance());
  }
  void TearDown() override { core::proto::ClearPayloadKeys(); }

  // Starts an upload task of |kind| with the object key "K"; returns its index.
  size_t Start(int kind, const std::string& token = "tok") {
    auto* task = new UploadTask(&upload_);
    task->data = "file";
    task->token = token;
    task->mediaType = 1;
    task->key = "K";
    task->uploadKind = kind;
    task->date = "Tue, 15 Dec 2026 21:00:00 GMT";
    task->fileName = "a.jpg";
    StartTask(*task);
    // The newest task is the last one started, so its index is the count minus one.
    return transport_.started_count() - 1;
  }

  qtest::TempDir folder_{"upload_handler"};
  std::unique_ptr<qtest::FakeAppCallback> app_;
  // Tasks carry a raw pointer to this recorder. It is declared before the transport and therefore
  // destroyed after it.
  RecordingUpload upload_;
  StnCallBack hub_;
  FakeTransport transport_{hub_};
};

TEST_F(MediaUploadTaskHandlerTest, StorageAnswerEndsTheTaskWithOneResult) {
  struct Case {
    const char* name;
    int kind;
    std::string answer;
    std::string expected;
  };
  // Kinds 0 and 1 take the key out of the answer, while 2 and 3 report the task's own: the last
  // row is answered with "other" and still expects "success K".
  const std::vector<Case> cases = {
      {"multipart answer names the stored key", 0, R"({"hash":"h","key":"stored-1"})",
       "success stored-1"},
      {"kind 1 the same", 1, R"({"key":"stored-2"})", "success stored-2"},
      {"multipart answer with an empty key", 0, R"({"key":""})", "failure -1"},
      {"multipart answer without a key", 1, "not json", "failure -1"},
      {"multipart answer that is empty", 0, "", "failure -1"},
      {"PUT: the task's own key, whatever the answer", 2, "", "success K"},
      {"encrypted PUT the same", 3, R"({"key":"other"})", "success K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    upload_.calls.clear();
    size_t index = Start(c.kind);
    ASSERT_TRUE(transport_.Req2Buf(index).ok);
    int error_code = 0;
    EXPECT_EQ(transport_.Buf2Resp(index, c.answer, &error_code), kTaskFailHandleNoError);
    EXPECT_EQ(error_code, 0);
    // The transport's end after an answer, even with an error, adds nothing.
    transport_.OnTaskEnd(index, kEctHttp, 500);
    EXPECT_EQ(upload_.calls, std::vector<std::string>{c.expected});
  }
}

TEST_F(MediaUploadTaskHandlerTest, TaskThatEndsUnansweredFailsOnceWithTheTransportsCode) {
  // Nonzero codes pass through unchanged. A code of 0 would not read as a failure, so it is
  // replaced by kErrorCodeDecodeFailure.
  const std::vector<std::pair<int, int>> cases = {
      {-10086, -10086}, {404, 404}, {0, kErrorCodeDecodeFailure}};
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    upload_.calls.clear();
    size_t index = Start(0);
    ASSERT_TRUE(transport_.Req2Buf(index).ok);
    transport_.OnTaskEnd(index, kEctSocket, code);
    EXPECT_EQ(upload_.calls, std::vector<std::string>{"failure " + std::to_string(expected)});
  }
}

TEST_F(MediaUploadTaskHandlerTest, TaskOfAnOlderSessionSendsNothingAndIsCanceledOnce) {
  size_t before_request = Start(0);
  // This task is already packed when the session changes. Kind 2 would succeed on any answer in
  // its own session, so the cancel below proves that the generation is checked before the kind.
  size_t before_answer = Start(2);
  ASSERT_TRUE(transport_.Req2Buf(before_answer).ok);
  NextSessionGeneration();

  FakeTransport::Request sent = transport_.Req2Buf(before_request);
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.body, "");
  EXPECT_EQ(sent.extend, "");
  // The refused request made no callback; the cancel comes from this end.
  transport_.OnTaskEnd(before_request, kEctEnDecode, sent.error_code);
  EXPECT_EQ(upload_.calls, std::vector<std::string>{"canceled"});

  upload_.calls.clear();
  EXPECT_EQ(transport_.Answer(before_answer, R"({"key":"K"})"), kTaskFailHandleTaskEnd);
  EXPECT_EQ(upload_.calls, std::vector<std::string>{"canceled"});
}

TEST_F(MediaUploadTaskHandlerTest, RequestThatCannotBeWrittenSafelyFailsBeforeSending) {
  // The line break inside the token would split the Authorization header in two, so the request is
  // refused and the body stays empty.
  size_t index = Start(2, "tok\r\nX-Injected: 1");
  FakeTransport::Request sent = transport_.Req2Buf(index);
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.error_code, kErrorCodeRefusedLocally);
  EXPECT_EQ(sent.body, "");
  // The code set while packing is handed back here, and OnTaskEnd passes it on to the callback.
  transport_.OnTaskEnd(index, kEctEnDecode, sent.error_code);
  EXPECT_EQ(upload_.calls, std::vector<std::string>{"failure -100002"});
}

TEST_F(MediaUploadTaskHandlerTest, RequestCarriesTheBuiltBodyAndHeaderMap) {
  size_t index = Start(2);
  FakeTransport::Request sent = transport_.Req2Buf(index);
  ASSERT_TRUE(sent.ok);
  EXPECT_EQ(sent.body, "file");
  // The header map is a run of one-entry JSON objects with no separator between them.
  // Content-Length is 4 because the data is "file".
  EXPECT_EQ(sent.extend,
            "{\"Authorization\":\"tok\"}{\"Content-Length\":\"4\"}{\"Content-Type\":\"image/"
            "jpeg\"}{\"Date\":\"Tue, 15 Dec 2026 21:00:00 GMT\"}{\"method\":\"PUT\"}");
  transport_.Answer(index, "");
}

}  // namespace
}  // namespace core::stn
