/*
 * Checks upload requests as the text that would go on the wire, by running what BuildUploadRequest
 * makes through the real short-link packer. Build copies the two output buffers into strings,
 * Packed turns them into a whole HTTP request, and the tests compare that with text written out by
 * hand. The later tests cover the parsing of the storage answer and the filtering of progress
 * reports, the latter with a fake transport and a recording callback. Payload keys are global, so
 * the request fixture clears them before and after a test.
 */
#include "core/proto/src/business/upload_request.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/business/upload_task.h"
#include "core/proto/src/im_shortlink_packer.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_transport.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;

constexpr char kDate[] = "Tue, 15 Dec 2026 21:00:00 GMT";
// Spelled out rather than taken from kUploadBoundary, so a change of that constant fails these
// tests.
const std::string kB = "--727f6ee7446cbf7263";

// ok starts as false and the strings as empty, which is also what a refused request has to look
// like.
struct Built {
  bool ok = false;
  std::string body;
  std::string extension;
};

Built Build(const std::string& data, int mediaType, const std::string& token,
            const std::string& key, int kind, const std::string& date,
            const std::string& fileName) {
  AutoBuffer body;
  AutoBuffer extension;
  Built built;
  built.ok = BuildUploadRequest(data, body, extension, mediaType, token, key, kind, date, fileName);
  // An empty buffer is skipped, so its pointer isn't used and the string stays empty.
  if (body.Length() > 0) built.body.assign(static_cast<const char*>(body.Ptr()), body.Length());
  if (extension.Length() > 0) {
    built.extension.assign(static_cast<const char*>(extension.Ptr()), extension.Length());
  }
  return built;
}

// The whole HTTP request the short-link packer writes for a built upload.
std::string Packed(const Built& built) {
  AutoBuffer body;
  AutoBuffer extension;
  // Built holds strings, so they are written into fresh buffers and one Built can be packed again.
  body.Write(built.body.data(), built.body.size());
  extension.Write(built.extension.data(), built.extension.size());
  AutoBuffer out;
  std::unique_ptr<shortlink_tracker> tracker(core::proto::shortlink_tracker_new());
  // Host is passed apart from the header-map text; the packer merges the two sets and sorts them
  // by name.
  core::proto::shortlink_pack("/fs", {{"Host", "up.test"}}, body, extension, out, tracker.get());
  if (out.Length() == 0) return std::string();
  return std::string(static_cast<const char*>(out.Ptr()), out.Length());
}

// Writes the form independently of MultipartBody. The delimiter is two dashes plus kB, which has
// two of its own, and the key appears both as a field and as the file name.
std::string Multipart(const std::string& token, const std::string& key, const std::string& type,
                      const std::string& data) {
  return "--" + kB + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + token +
         "\r\n--" + kB + "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" + key +
         "\r\n--" + kB + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + key +
         "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n--" + kB + "--";
}

// Installs a fake app whose device and account supply the identity headers of an encrypted upload,
// and sets the payload keys its cipher needs.
class UploadRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(folder_.path());
    app_->Install();
    app_->SetDeviceInfo(qtest::FakeDeviceInfo("client-1"));
    ASSERT_TRUE(app_->SetAccount("alice"));
    // Drops keys left by an earlier test before setting the two known ones.
    core::proto::ClearPayloadKeys();
    core::proto::SetBuiltinPayloadKey("builtin-key-0001");
    core::proto::SetSessionPayloadKey("session-key-0002");
  }
  void TearDown() override { core::proto::ClearPayloadKeys(); }

  qtest::TempDir folder_{"upload_request"};
  // Declared after folder_ and so destroyed before the folder whose path it was given.
  std::unique_ptr<qtest::FakeAppCallback> app_;
};

TEST_F(UploadRequestTest, EachRequestFormIsWrittenWhole) {
  const std::string ten = "0123456789";
  const std::string form1 = Multipart("t", "k", "image_jpeg", ten);
  const std::string form2 = Multipart("tok", "u-2-9-abcdefgh_v.amr", "audio_amr", "amr");
  // The file is a single zero byte, so data copied only up to a terminator would come out empty.
  const std::string form4 = Multipart("tok", "k", "application_octet-stream", std::string(1, '\0'));
  struct Case {
    const char* name;
    int kind;
    int mediaType;
    std::string token;
    std::string key;
    std::string fileName;
    std::string data;
    std::string expected;
  };
  // Accept and Host are not made by BuildUploadRequest; they come from the packer and from Packed.
  // The length is that of the whole form, not of the file.
  auto post = [](const std::string& form) {
    return "POST /fs HTTP/1.1\r\nAccept: */*\r\nContent-Length: " + std::to_string(form.size()) +
           "\r\nContent-Type: multipart/form-data; boundary=" + kB + "\r\nHost: up.test\r\n\r\n" +
           form;
  };
  // Media type 4 has no fixed content type, so a PUT goes by the extension of "a.PNG", while the
  // multipart row ignores "a.png" and stays with the default. The type 3 row shows a media type
  // overruling the name.
  const std::vector<Case> cases = {
      {"kind 0, image", 0, 1, "t", "k", "a.png", ten, post(form1)},
      {"kind 1, voice", 1, 2, "tok", "u-2-9-abcdefgh_v.amr", "v.amr", "amr", post(form2)},
      {"kind below 0 is multipart, file part by media type only", -1, 4, "tok", "k", "a.png",
       std::string(1, '\0'), post(form4)},
      {"kind 2, type from a capital extension", 2, 4, "tok", "k", "a.PNG", "PNGDATA",
       std::string("PUT /fs HTTP/1.1\r\nAccept: */*\r\nAuthorization: tok\r\n"
                   "Content-Length: 7\r\nContent-Type: image/png\r\nDate: ") +
           kDate + "\r\nHost: up.test\r\n\r\nPNGDATA"},
      {"kind 2, type by media type", 2, 3, "tok", "k", "a.png", "mp4",
       std::string("PUT /fs HTTP/1.1\r\nAccept: */*\r\nAuthorization: tok\r\n"
                   "Content-Length: 3\r\nContent-Type: video/mp4\r\nDate: ") +
           kDate + "\r\nHost: up.test\r\n\r\nmp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built built = Build(c.data, c.mediaType, c.token, c.key, c.kind, kDate, c.fileName);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(Packed(built), c.expected);
  }
  // The header-map text itself, in name order.
  Built built = Build(ten, 1, "t", "k", 0, "", "a");
  // Names sort by byte value, so lower-case "method" comes after the capitalised ones.
  EXPECT_EQ(built.extension, "{\"Content-Length\":\"" + std::to_string(form1.size()) +
                                 "\"}{\"Content-Type\":\"multipart/form-data; boundary=" + kB +
                                 "\"}{\"method\":\"POST\"}");
  // rfind from position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(built.body.rfind("--" + kB + "\r\n", 0), 0u);
}

TEST_F(UploadRequestTest, EncryptedPutCarriesTheIdentityAndThePlainSize) {
  std::string data(100, 'x');
  // i * 7 runs up to 693 and is cut to one byte, so the data holds zero and high bytes as well: i
  // = 37 gives 259, kept as 3.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  Built built = Build(data, 2, "tok", "k", 3, kDate, "v.amr");
  ASSERT_TRUE(built.ok);
  // Encryption adds 12 bytes to these 100. Content-Length has to give 112 and x-zqm-size 100, as
  // the packed request below checks.
  ASSERT_EQ(built.body.size(), 112u);
  size_t len = 0;
  // Decrypted back rather than compared with fixed bytes, so the test rests on the round trip.
  std::unique_ptr<unsigned char[]> plain =
      core::proto::DecryptPayload(reinterpret_cast<const unsigned char*>(built.body.data()),
                                  built.body.size(), len, false, false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.get()), len), data);

  // Checked first because two empty identities would match each other below and prove nothing.
  ASSERT_FALSE(EncodedClientId().empty());
  ASSERT_FALSE(EncodedUserId().empty());
  // The encrypted form has x-amz-date in place of Date, and the x- headers sort after Host because
  // capitals come first.
  std::string expected = std::string(
                             "PUT /fs HTTP/1.1\r\nAccept: */*\r\nAuthorization: tok\r\n"
                             "Content-Length: 112\r\nContent-Type: audio/amr\r\n"
                             "Host: up.test\r\nx-amz-date: ") +
                         kDate + "\r\nx-zqm-cid: " + EncodedClientId() +
                         "\r\nx-zqm-size: 100\r\nx-zqm-uid: " + EncodedUserId() + "\r\n\r\n" +
                         built.body;
  EXPECT_EQ(Packed(built), expected);

  // Nothing to encrypt: an empty body, announced as such.
  Built empty = Build("", 2, "tok", "k", 3, kDate, "v.amr");
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.body, "");
  // The whole item is searched for, quotes included, so a length that merely starts with 0 would
  // not match.
  EXPECT_NE(empty.extension.find("{\"Content-Length\":\"0\"}"), std::string::npos);
  EXPECT_NE(empty.extension.find("{\"x-zqm-size\":\"0\"}"), std::string::npos);
}

TEST_F(UploadRequestTest, PutContentTypeByMediaTypeThenByExtension) {
  // The first three rows have a media type that overrules the name. The next four have names
  // without a usable extension, such as "a.png." with its dot at the end. In ".a.png" the last dot
  // counts, and "png" has no dot at all.
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {3, "a.png", "video/mp4"},
      {2, "a.png", "audio/amr"},
      {1, "a.pdf", "image/jpeg"},
      {4, "a", "application/octet-stream"},
      {4, ".png", "application/octet-stream"},
      {4, "a.", "application/octet-stream"},
      {4, "a.png.", "application/octet-stream"},
      {0, ".a.png", "image/png"},
      {4, "a.JPG", "image/jpeg"},
      {4, "a.jpeg", "image/jpeg"},
      {4, "a.gif", "image/gif"},
      {4, "a.b.png", "image/png"},
      {4, "a.mp3", "audio/mpeg"},
      {4, "a.mp4", "video/mp4"},
      {4, "a.doc", "application/vnd.ms-word"},
      {4, "a.docx", "application/vnd.ms-word"},
      {4, "a.xls", "application/vnd.ms-xls"},
      {4, "a.xlsx", "application/vnd.ms-xls"},
      {4, "a.ppt", "application/vnd.ms-powerpoint"},
      {4, "a.pptx", "application/vnd.ms-powerpoint"},
      {4, "a.pps", "application/vnd.ms-powerpoint"},
      {4, "a.pdf", "application/pdf"},
      {4, "a.xml", "application/vnd.ms-xml"},
      {4, "a.zip", "application/octet-stream"},
      {-7, "png", "application/octet-stream"},
  };
  for (const auto& [mediaType, fileName, expected] : cases) {
    SCOPED_TRACE(std::to_string(mediaType) + " " + fileName);
    EXPECT_EQ(PutContentType(mediaType, fileName), expected);
  }
}

// Tokens and dates come from servers: none may end a header early, add a
// header of its own, or split the request's lines.
TEST_F(UploadRequestTest, OutsideTextNeitherBreaksOutOfItsHeaderNorAddsLines) {
  // Left unescaped, the first quote would end the Authorization item, the rest would add a method
  // and a host, and the final backslash would swallow the closing quote.
  const std::string token = R"(x"}{"method":"DELETE"}{"Host":"evil.test\)";
  Built built = Build("d", 4, token, "k", 2, kDate, "f");
  ASSERT_TRUE(built.ok);
  std::string request = Packed(built);
  EXPECT_EQ(request.rfind("PUT /fs HTTP/1.1\r\n", 0), 0u) << request;
  // The packer undoes the escaping, so the header carries the token exactly as it was given.
  EXPECT_NE(request.find("\r\nAuthorization: " + token + "\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nHost: up.test\r\n"), std::string::npos) << request;
  // Names are escaped as well as values: the quote and the backslash each gain one backslash.
  EXPECT_EQ(HeaderMapText({{"a\"b", "c\\d"}}), R"({"a\"b":"c\\d"})");

  struct Case {
    const char* name;
    int kind;
    std::string token;
    std::string date;
  };
  // CR and LF are each tried alone, since either one is enough for a refusal, in the token and in
  // the date and for both PUT forms.
  const std::vector<Case> cases = {
      {"token with CR LF, kind 2", 2, "tok\r\nX-Injected: 1", kDate},
      {"token with LF, kind 3", 3, "tok\nX: 1", kDate},
      {"date with CR, kind 2", 2, "tok", "Tue\rX: 1"},
      {"date with LF, kind 3", 3, "tok", "Tue\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built refused = Build("data", 1, c.token, "k", c.kind, c.date, "f");
    EXPECT_FALSE(refused.ok);
    // Nothing may be left behind, even for kind 3, where the data is encrypted before the headers
    // are checked.
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(refused.extension, "");
  }
}

TEST(UploadAnswerKeyTest, FirstKeyPairUpToTheNextQuote) {
  // The marker is matched literally: a space after the colon or the name "keys" finds nothing, and
  // a value without a closing quote counts as none. An empty result can therefore mean a missing
  // key or an empty one. The last row gives its length, 13, because the text has a zero byte
  // inside that would end a plain literal.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"hash":"Fh","key":"u1-1-5-abcdefgh_a.jpg"})", "u1-1-5-abcdefgh_a.jpg"},
      {R"({"key":"first","key":"second"})", "first"},
      {R"({"key":""})", ""},
      {R"({"key": "spaced"})", ""},
      {R"({"key":"unterminated)", ""},
      {R"({"keys":"x"})", ""},
      {"", ""},
      {R"(<html>502</html>)", ""},
      {std::string("{\"key\":\"a\0b\"}", 13), std::string("a\0b", 3)},
  };
  for (const auto& [answer, expected] : cases) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(UploadAnswerKey(answer), expected);
  }
}

// Records the calls in order and, unlike a heap-made callback, does not delete itself, because the
// fixture holds it as a member.
class UploadRequestRecordingUpload : public UploadMediaCallback {
 public:
  void onSuccess(const std::string& key) override { calls.push_back("success " + key); }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  void onProgress(int64_t uploaded, int64_t total) override {
    calls.push_back("progress " + std::to_string(uploaded) + "/" + std::to_string(total));
  }
  // Has to be overridden: the inherited version deletes the object, which here was not made with
  // new.
  void onCanceled() override { calls.push_back("canceled"); }
  std::vector<std::string> calls;
};

// Starts real UploadTask objects on a hub of its own instead of the singleton, then calls
// OnSendProgress directly as the socket layer would.
class UploadProgressTest : public ::testing::Test {
 protected:
  // A fresh generation makes the tasks started in the test current ones.
  void SetUp() override { NextSessionGeneration(); }

  // Starts an upload task of |cmdid| and returns its id.
  uint32_t Start(uint32_t cmdid = kUploadCmdId, UploadMediaCallback* callback = nullptr) {
    // Without a callback argument the task reports to the fixture's upload_.
    auto* task = new UploadTask(callback == nullptr ? &upload_ : callback);
    task->cmdid = cmdid;
    StartTask(*task);
    return task->taskid;
  }

  UploadRequestRecordingUpload upload_;
  StnCallBack hub_;
  // Built on hub_, so it is declared after it and destroyed first.
  FakeTransport transport_{hub_};
};

// Covers both sides of the threshold, then the reasons for silence one at a time, with totals of
// 60000 so that the size can't be the cause.
TEST_F(UploadProgressTest, ReportedOnlyAboveTheThresholdForCurrentUploadTasks) {
  uint32_t id = Start();
  OnSendProgress(id, 100, 51200);
  EXPECT_TRUE(upload_.calls.empty());
  OnSendProgress(id, 100, 51201);
  // The last report, with sent equal to total, is passed on like the others.
  OnSendProgress(id, 51201, 51201);
  EXPECT_EQ(upload_.calls,
            (std::vector<std::string>{"progress 100/51201", "progress 51201/51201"}));

  // Cleared so that the empty check at the end covers only the calls that follow.
  upload_.calls.clear();
  OnSendProgress(id + 100, 1, 60000);  // no such task
  uint32_t other = Start(11);
  OnSendProgress(other, 1, 60000);  // not an upload command
  // Comes last because it makes both open tasks outdated. The same id reported progress above, so
  // the generation is the only thing that changed for it.
  NextSessionGeneration();
  OnSendProgress(id, 1, 60000);  // an older session's
  EXPECT_TRUE(upload_.calls.empty());
  // Ends the open tasks without their callbacks' objects going away.
  transport_.OnTaskEnd(0, kEctOK, 0);
  transport_.OnTaskEnd(1, kEctOK, 0);
}

}  // namespace
}  // namespace core::stn
