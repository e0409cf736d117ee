/*
 * Follows a media upload from the first call to its single result, with a fake transport in place
 * of the network. An upload first starts a token request, the token answer starts an upload task
 * for the storage host it names, and the storage answer becomes a URL or a failure for the caller.
 * Tests address these steps by their index in the transport, so the number of tasks started
 * earlier in a test matters. The session generation is advanced between steps to show how a flow
 * from an older session ends.
 */
#include "core/proto/src/business/media_upload.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/media_upload_task_handler.h"
#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/business/upload_task.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_transport.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;

// Has no separate record for a cancel: a cancelled flow shows up here as "failure -100003".
class RecordingMedia : public UpdateMediaCallback {
 public:
  void onSuccess(const std::string& remoteUrl) override { calls.push_back("success " + remoteUrl); }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  void onProgress(int64_t uploaded, int64_t total) override {
    calls.push_back("progress " + std::to_string(uploaded) + "/" + std::to_string(total));
  }
  std::vector<std::string> calls;
};

// Serializes the result before wrapping it, so the code under test has to decode real bytes and
// cannot rely on a ready struct.
std::string TokenAnswer(const std::string& domain, const std::string& host, int32_t port) {
  GetUploadTokenResult result;
  result.download_domain = domain;
  result.token = "upload-token";
  result.upload_host = host;
  result.upload_port = port;
  return FakeTransport::SuccessAnswer(result.serializeToPBData());
}

class MediaUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(folder_.path());
    app_->Install();
    app_->SetDeviceInfo(qtest::FakeDeviceInfo("client-1"));
    ASSERT_TRUE(app_->SetAccount("u1"));
    // This state is reached through one shared instance and would carry over from test to test,
    // for example the long link password that one of them sets. It is therefore reset both before
    // and after each test.
    BusinessState::Instance().Reset();
    NextSessionGeneration();
    hub_.SetUploadTaskHandler(&MediaUploadTaskHandler::Instance());
  }
  void TearDown() override { BusinessState::Instance().Reset(); }

  // Starts a general upload and answers its token request.
  void UploadAndGetToken(const std::string& data, const std::string& domain = "https://cdn.test",
                         int32_t port = 8080) {
    // Works only for the first upload of a test, since it expects one started task and answers
    // index 0. A failed assertion returns from this helper but not from the test, so callers check
    // the second task themselves before using it.
    ASSERT_EQ(UploadGeneralMedia("photo.jpg", data, 1, &result_), 0);
    ASSERT_EQ(transport_.started_count(), 1u);
    transport_.Answer(0, TokenAnswer(domain, "up.test", port));
  }

  qtest::TempDir folder_{"media_upload"};
  std::unique_ptr<qtest::FakeAppCallback> app_;
  RecordingMedia result_;
  StnCallBack hub_;
  FakeTransport transport_{hub_};
};

TEST_F(MediaUploadTest, KeyIsAccountTypeTimeRandomAndTheFileNameUpToItsFirstSpace) {
  const std::regex shape("u1-1-1700000000-[a-zA-Z0-9]{8}_my");
  std::string key = MakeUploadKey(1, "my photo.jpg", 1700000000);
  EXPECT_TRUE(std::regex_match(key, shape)) << key;

  struct Case {
    const char* name;
    std::string fileName;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {"no space: whole name", "holiday.photo.jpg", "_holiday.photo.jpg"},
      {"tab", "a\tb.jpg", "_a"},
      {"line break", "a\nb.jpg", "_a"},
      {"leading space: nothing of the name", " b.jpg", "_"},
      {"empty name", "", "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string made = MakeUploadKey(4, c.fileName, 5);
    // Without this check a key shorter than its tail would make the unsigned subtraction below
    // wrap around, and substr would throw.
    ASSERT_GE(made.size(), c.tail.size());
    EXPECT_EQ(made.substr(0, 7), "u1-4-5-");
    EXPECT_EQ(made.substr(made.size() - c.tail.size()), c.tail);
    // The prefix "u1-4-5-" has 7 characters and the random part 8, so with the tail "_a" the key
    // is 17 characters long.
    EXPECT_EQ(made.size(), 7 + 8 + c.tail.size());
  }
}

TEST_F(MediaUploadTest, KeyRandomPartDrawsFromAllSixtyTwoLettersAndDigits) {
  std::string seen;
  // The prefix "u1-1-1-" is 7 characters long, so substr(7, 8) cuts out just the random part. The
  // 200 rounds collect 1600 characters, enough that a whole class of characters missing by chance
  // is out of the question.
  for (int i = 0; i < 200; ++i) seen += MakeUploadKey(1, "f", 1).substr(7, 8);
  EXPECT_TRUE(std::regex_match(seen, std::regex("[a-zA-Z0-9]+")));
  EXPECT_NE(seen.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_NE(seen.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  EXPECT_NE(seen.find_first_of("0123456789"), std::string::npos);
  // Both keys have the same account, type, time and name, so only the random part can tell them
  // apart.
  EXPECT_NE(MakeUploadKey(1, "f", 1), MakeUploadKey(1, "f", 1));
}

TEST_F(MediaUploadTest, GeneralUploadAsksForATokenWithTheMediaTypeAsFourLittleEndianBytes) {
  ASSERT_EQ(UploadGeneralMedia("clip.mp4", "bytes", 3, &result_), 0);
  ASSERT_EQ(transport_.started_count(), 1u);
  Task task = transport_.task(0);
  EXPECT_EQ(task.cmdid, 11u);
  EXPECT_EQ(task.channel_select, kChannelLong);
  auto* publish = transport_.context<MQTTPublishTask>(0);
  ASSERT_NE(publish, nullptr);
  EXPECT_EQ(publish->type, kMqttTypePublish);
  FakeTransport::Request sent = transport_.Req2Buf(0);
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.body, "GQNUT");
  // The explicit length keeps the three zero bytes; a plain C string would end at the first of
  // them.
  EXPECT_EQ(sent.extend, std::string("\x03\x00\x00\x00", 4));

  // Stays on the long link also once the short link could carry requests.
  BusinessState::Instance().setLongLinkPassword("pw");
  ASSERT_EQ(UploadGeneralMedia("x", "bytes", -2, &result_), 0);
  EXPECT_EQ(transport_.task(1).channel_select, kChannelLong);
  // A negative type is sent as its two's complement: -2 is fffffffe, which gives fe ff ff ff with
  // the lowest byte first. There is no zero byte in it, so the literal needs no length.
  EXPECT_EQ(transport_.Req2Buf(1).extend, "\xfe\xff\xff\xff");
  EXPECT_TRUE(result_.calls.empty());
}

TEST_F(MediaUploadTest, TokenAnswerStartsTheUploadTaskAimedAtTheStorageHost) {
  UploadAndGetToken("file-bytes");
  ASSERT_EQ(transport_.started_count(), 2u);
  Task task = transport_.task(1);
  EXPECT_EQ(task.cmdid, kUploadCmdId);
  EXPECT_EQ(task.channel_select, kChannelShort);
  EXPECT_TRUE(task.need_authed);
  EXPECT_FALSE(task.limit_flow);
  EXPECT_EQ(task.cgi, "/fs");
  EXPECT_EQ(task.shortlink_host_list, std::vector<std::string>{"up.test"});
  EXPECT_EQ(task.shortlink_port, 8080);
  auto* upload = transport_.context<UploadTask>(1);
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(task.user_context, upload);
  EXPECT_EQ(upload->data, "file-bytes");
  EXPECT_EQ(upload->token, "upload-token");
  EXPECT_EQ(upload->mediaType, 1);
  // The time and the random part differ from run to run, so only the shape of the key is checked.
  EXPECT_TRUE(std::regex_match(upload->key, std::regex("u1-1-[0-9]+-[a-zA-Z0-9]{8}_photo.jpg")))
      << upload->key;
  // With kind 0 the handler takes the final key from the storage answer, not from the key held in
  // the task.
  EXPECT_EQ(upload->uploadKind, 0);
  EXPECT_EQ(upload->date, "");
  EXPECT_EQ(upload->fileName, "photo.jpg");
  EXPECT_EQ(upload->session_generation, CurrentSessionGeneration());
  EXPECT_TRUE(result_.calls.empty());
}

TEST_F(MediaUploadTest, UploadPortIsTakenOnlyInsideTheShortRange) {
  // The row with -1 tells a range check from a plain cast: cut to sixteen bits it would become
  // 65535, while 65536 would become 0 either way.
  const std::vector<std::pair<int32_t, uint16_t>> cases = {
      {0, 0}, {-1, 0}, {65536, 0}, {1, 1}, {65535, 65535}};
  size_t index = 1;
  for (const auto& [port, expected] : cases) {
    SCOPED_TRACE(port);
    ASSERT_EQ(UploadGeneralMedia("f", "d", 4, &result_), 0);
    transport_.Answer(index - 1, TokenAnswer("d", "h", port));
    ASSERT_EQ(transport_.started_count(), index + 1);
    EXPECT_EQ(transport_.task(index).shortlink_port, expected);
    // Each round starts two tasks, the token request and the upload, so the uploads sit at 1, 3,
    // 5, 7 and 9.
    index += 2;
  }
}

TEST_F(MediaUploadTest, StoredKeyBecomesTheDomainSlashKeyUrlUnchanged) {
  // The domain is joined as it stands, without adding a scheme or merging slashes: "cdn.test/"
  // gives "cdn.test//stored/K" and the empty one gives "/stored/K".
  const std::vector<std::string> domains = {"https://cdn.test", "cdn.test/", ""};
  for (const std::string& domain : domains) {
    SCOPED_TRACE(domain);
    result_.calls.clear();
    // Earlier rounds leave their tasks in the transport, so the token request's index is the count
    // taken before the upload starts.
    size_t first = transport_.started_count();
    ASSERT_EQ(UploadGeneralMedia("photo.jpg", "jpeg", 1, &result_), 0);
    transport_.Answer(first, TokenAnswer(domain, "up.test", 0));
    ASSERT_TRUE(transport_.Req2Buf(first + 1).ok);
    EXPECT_EQ(transport_.Answer(first + 1, R"({"hash":"h","key":"stored/K"})"), 0);
    EXPECT_EQ(result_.calls, std::vector<std::string>{"success " + domain + "/stored/K"});
  }
}

TEST_F(MediaUploadTest, TokenRequestThatFailsOrCannotBeReadEndsInOneFailure) {
  // Of the four fields that TokenAnswer fills, only the upload host is left out, so the failure
  // can be put down to it.
  GetUploadTokenResult hostless;
  hostless.download_domain = "d";
  hostless.token = "t";
  hostless.upload_port = 9;
  struct Case {
    const char* name;
    std::string answer;  // empty: the task ends with a transport error instead
    int expected;
  };
  const std::vector<Case> cases = {
      {"server's business code", FakeTransport::FailureAnswer(5), 5},
      {"undecodable answer", FakeTransport::SuccessAnswer("\xff\xff\xff"), kErrorCodeDecodeFailure},
      {"answer without a storage host", FakeTransport::SuccessAnswer(hostless.serializeToPBData()),
       kErrorCodeDecodeFailure},
      {"transport error", "", -10086},
  };
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    result_.calls.clear();
    ASSERT_EQ(UploadGeneralMedia("f.jpg", "d", 1, &result_), 0);
    if (c.answer.empty()) {
      transport_.OnTaskEnd(index, kEctSocket, c.expected);
    } else {
      transport_.Answer(index, c.answer);
    }
    EXPECT_EQ(result_.calls, std::vector<std::string>{"failure " + std::to_string(c.expected)});
    EXPECT_EQ(transport_.started_count(), index + 1) << "no upload task";
    // A failed token request leads to no upload task, so a round uses up one index here and not
    // two.
    ++index;
  }
}

TEST_F(MediaUploadTest, NoFileDataFailsAtOnceAndSendsNothing) {
  // The return value is 0 even though nothing is sent; the refusal is reported through the
  // callback alone.
  EXPECT_EQ(UploadGeneralMedia("f.jpg", "", 1, &result_), 0);
  EXPECT_EQ(result_.calls, std::vector<std::string>{"failure -100002"});
  EXPECT_EQ(transport_.started_count(), 0u);

  // A token callback made for no data refuses to start the upload.
  result_.calls.clear();
  // Publishes the token request directly, because UploadGeneralMedia stops empty data before a
  // token callback would see it. The token answer itself is good, so the failure comes from the
  // callback's own check.
  PublishRawData("x", new GetUploadTokenCallback(&result_, "", 1, "k", "f"), "GMUT", true, false,
                 false, "");
  transport_.Answer(0, TokenAnswer("d", "h", 0));
  EXPECT_EQ(result_.calls, std::vector<std::string>{"failure -100002"});
  EXPECT_EQ(transport_.started_count(), 1u);
}

TEST_F(MediaUploadTest, UploadProgressAndFailuresReachTheResultUnchanged) {
  UploadAndGetToken("bytes");
  auto* upload = transport_.context<UploadTask>(1);
  ASSERT_NE(upload, nullptr);
  // The handler reports no progress of its own, so the test calls the task's callback as the
  // sender of the bytes would.
  upload->callback->onProgress(60000, 120000);
  transport_.OnTaskEnd(1, kEctHttp, 404);
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"progress 60000/120000", "failure 404"}));

  // A storage answer that names no key.
  result_.calls.clear();
  ASSERT_EQ(UploadGeneralMedia("photo.jpg", "jpeg", 1, &result_), 0);
  // Indexes 0 and 1 belong to the first flow; here 2 is the new token request and 3 its upload.
  transport_.Answer(2, TokenAnswer("d", "h", 0));
  ASSERT_TRUE(transport_.Req2Buf(3).ok);
  transport_.Answer(3, R"({"key":""})");
  EXPECT_EQ(result_.calls, std::vector<std::string>{"failure -1"});
}

TEST_F(MediaUploadTest, ALoginBetweenTheStepsEndsTheFlowAsCancelled) {
  // Between the token request and its answer.
  ASSERT_EQ(UploadGeneralMedia("photo.jpg", "jpeg", 1, &result_), 0);
  NextSessionGeneration();
  // The answer is a good one, yet the count stays at 1: a token obtained for the older session
  // starts no upload.
  transport_.Answer(0, TokenAnswer("d", "h", 0));
  EXPECT_EQ(transport_.started_count(), 1u);

  // Between the upload's start and its request, and before its answer.
  ASSERT_EQ(UploadGeneralMedia("photo.jpg", "jpeg", 1, &result_), 0);
  transport_.Answer(1, TokenAnswer("d", "h", 0));
  ASSERT_EQ(transport_.started_count(), 3u);
  NextSessionGeneration();
  FakeTransport::Request sent = transport_.Req2Buf(2);
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.body, "");
  // In a current session an end with code 0 would be reported as a decode failure. The generation
  // is checked first, so it counts as a cancel.
  transport_.OnTaskEnd(2, kEctEnDecode, 0);

  ASSERT_EQ(UploadGeneralMedia("photo.jpg", "jpeg", 1, &result_), 0);
  transport_.Answer(3, TokenAnswer("d", "h", 0));
  ASSERT_TRUE(transport_.Req2Buf(4).ok);
  NextSessionGeneration();
  // The answer names a key and would have been a success before the session changed.
  EXPECT_EQ(transport_.Answer(4, R"({"key":"K"})"), kTaskFailHandleTaskEnd);
  // Each flow ends once, as cancelled, and sends nothing further.
  EXPECT_EQ(result_.calls, std::vector<std::string>(3, "failure -100003"));
  // The first flow stopped after its token request and the other two also started an upload: 1 + 2
  // + 2 = 5.
  EXPECT_EQ(transport_.started_count(), 5u);
}

}  // namespace
}  // namespace core::stn
