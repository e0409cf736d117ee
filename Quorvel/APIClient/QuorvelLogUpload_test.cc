/*
 * Checks the upload body at two levels. The first tests call the string builders directly and
 * compare with a body written out by hand. The fixture then sends uploads through the API client
 * to a local HTTP server, pumping a run loop until the callback arrives, and compares the bytes
 * the server received with that same expected body. Boundaries are random, so the request tests
 * take theirs from the received Content-Type header before building the expectation.
 */
#include "Quorvel/APIClient/QuorvelLogUpload.h"

#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelAPIClient.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/uuid.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using Reply = qtest::HttpTestServer::Reply;

// The first file's data holds a zero byte and a line break, so its length is given explicitly; a
// plain literal would stop at the zero. The second has no data at all, which must still produce a
// complete part.
const std::vector<QuorvelLogUploadFile> kFiles = {
    // The display name is never sent; the file name is cleaned.
    {"2026-12-13 \"a\"\n.qlog", "shown only", "application/octet-stream",
     std::string("\x06\0\r\n", 4)},
    {"crash\\report\r.txt", std::nullopt, "text/plain", ""},
};

// The body for kFiles and the app's fields, written out by hand.
std::string ExpectedBody(const std::string& b) {
  // Text parts stand in name order, because the fields travel in a map. The first file name shows
  // the cleaning: the quote, a, quote and line feed become "_a__". The quote in the systemType
  // value stays, since values are not cleaned.
  return "--" + b + "\r\n" +
         "Content-Disposition: form-data; name=\"files\"; filename=\"2026-12-13 _a__.qlog\"\r\n"
         "Content-Type: application/octet-stream\r\n"
         "\r\n" +
         std::string("\x06\0\r\n", 4) + "\r\n" + "--" + b + "\r\n" +
         "Content-Disposition: form-data; name=\"files\"; filename=\"crash_report_.txt\"\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "\r\n" +
         "--" + b + "\r\n" +
         "Content-Disposition: form-data; name=\"appFramework\"\r\n\r\nios\r\n" + "--" + b +
         "\r\n" + "Content-Disposition: form-data; name=\"platform\"\r\n\r\n1\r\n" + "--" + b +
         "\r\n" +
         "Content-Disposition: form-data; name=\"reason\"\r\n\r\n"
         "用户主动选择 Qlog，附带上次崩溃报告\r\n" +
         "--" + b + "\r\n" +
         "Content-Disposition: form-data; name=\"systemType\"\r\n\r\niOS 17.2; iPhone\"1\r\n" +
         "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"version\"\r\n\r\nunknown\r\n" +
         "--" + b + "--\r\n";
}

// Uses the same files and field values as the request tests, so ExpectedBody serves both.
std::string AppBody(const std::string& boundary) {
  return QuorvelLogUpload::body(boundary, kFiles,
                                QuorvelLogUpload::fields(1, "ios", "unknown", "iOS 17.2; iPhone\"1",
                                                         "用户主动选择 Qlog，附带上次崩溃报告"));
}

TEST(QuorvelLogUpload, TheBodyIsFilePartsThenTextPartsThenTheClosingBoundary) {
  EXPECT_EQ(AppBody("QuorvelBoundary-X"), ExpectedBody("QuorvelBoundary-X"));
  EXPECT_EQ(QuorvelLogUpload::contentType("QuorvelBoundary-X"),
            "multipart/form-data; boundary=QuorvelBoundary-X");
}

// Spaces, semicolons, equals signs, single quotes and non-ASCII text must survive. A CR LF pair
// gives two underscores, one for each character.
TEST(QuorvelLogUpload, FileNamesLoseOnlyBackslashesQuotesAndLineBreaks) {
  struct Case {
    std::string name;
    std::string cleaned;
  } cases[] = {
      {"a\\b\"c\rd\ne", "a_b_c_d_e"},
      {"\r\n", "__"},
      {"日志 2026;=x'.qlog", "日志 2026;=x'.qlog"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuorvelLogUpload::cleanFileName(c.name), c.cleaned) << c.name;
  }
}

TEST(QuorvelLogUpload, EachUploadHasANewUuidBoundary) {
  const std::string prefix = "QuorvelBoundary-";
  std::string first = QuorvelLogUpload::makeBoundary();
  std::string second = QuorvelLogUpload::makeBoundary();
  EXPECT_NE(first, second);
  for (const std::string& b : {first, second}) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(b.rfind(prefix, 0), 0u) << b;
    std::string uuid = b.substr(prefix.size());
    EXPECT_TRUE(platform::foundation::IsUuidString(uuid)) << uuid;
    // The UUID's hex letters are expected in upper case.
    for (char c : uuid) EXPECT_FALSE(c >= 'a' && c <= 'f') << uuid;
  }
}

// Runs a real client against a local server. Members are built in declaration order, and that
// order matters: the client's address needs the server's port, and scoped_main_ needs main_.
class QuorvelLogUploadThreads : public ::testing::Test {
 protected:
  QuorvelLogUploadThreads()
      : client_({AppEnvironment::Flavor::development,
                 "http://127.0.0.1:" + std::to_string(server_.port())}) {}

  // Checked here because a fatal ASSERT cannot be used in a constructor. If it fails, the test
  // body is not run.
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  // Makes the asynchronous upload look synchronous: it starts the request, then runs the main loop
  // until the callback has stored a result.
  QuorvelAPIResult<QuorvelLogUploadResponse> Upload(const std::vector<QuorvelLogUploadFile>& files,
                                                    const std::string& reason) {
    std::optional<QuorvelAPIResult<QuorvelLogUploadResponse>> result;
    client_.uploadLogs(files, 1, "ios", "unknown", "iOS 17.2; iPhone\"1", reason,
                       [&](auto r) { result = std::move(r); });
    // EXPECT is used since ASSERT needs a void function. If no answer comes in time, the failure
    // is recorded and the fallback below gives the caller a failed result to inspect.
    EXPECT_TRUE(qtest::WaitUntil([&] {
      main_.RunUntilIdle();
      return result.has_value();
    }));
    return result.value_or(
        QuorvelAPIResult<QuorvelLogUploadResponse>::failure(QuorvelClientError::invalidResponse()));
  }

  static Reply Answer(const std::string& envelope) {
    Reply reply;
    // Content-Length counts the envelope's bytes, so it stays right for any text passed in.
    reply.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(envelope.size()) + "\r\nConnection: close\r\n\r\n" + envelope;
    return reply;
  }

  qtest::HttpTestServer server_;
  platform::dispatch::RunLoop main_;
  platform::dispatch::ScopedMainQueue scoped_main_{main_};
  QuorvelAPIClient client_;
};

TEST_F(QuorvelLogUploadThreads, TheRequestCarriesTheMultipartBodyByteForByte) {
  server_.SetReply(Answer(
      R"({"code":0,"message":"ok","result":{"logIds":["l1","l2"],"analysisSummary":"fine"}})"));
  auto answer = Upload(kFiles, "用户主动选择 Qlog，附带上次崩溃报告");
  ASSERT_TRUE(answer.ok()) << answer.error->description();
  EXPECT_EQ(answer.value->logIds, (std::vector<std::string>{"l1", "l2"}));
  EXPECT_EQ(answer.value->analysisSummary, "fine");

  // The count is asserted before indexing, and it also shows that one upload makes exactly one
  // request.
  ASSERT_EQ(server_.requests().size(), 1u);
  qtest::HttpTestServer::Request seen = server_.requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.url, "/app-api/quorvel/logs/upload");
  EXPECT_EQ(seen.headers["Accept"], "application/json");
  const std::string type = seen.headers["Content-Type"];
  const std::string lead = "multipart/form-data; boundary=";
  ASSERT_EQ(type.rfind(lead, 0), 0u) << type;
  // The boundary is whatever follows the fixed lead. The body must use that same value throughout,
  // or the comparison below fails.
  const std::string boundary = type.substr(lead.size());
  EXPECT_EQ(boundary.rfind("QuorvelBoundary-", 0), 0u);
  EXPECT_EQ(seen.body, ExpectedBody(boundary));

  // A second upload of the same files is made with a boundary of its own.
  Upload(kFiles, "用户主动选择 Qlog，附带上次崩溃报告");
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_NE(server_.requests()[1].headers["Content-Type"], type);
}

// An empty file list is refused by the client itself as a transport error, and the server's count
// of accepted connections stays at 0.
TEST_F(QuorvelLogUploadThreads, NoFilesMeansNoRequestAndTheEnvelopeRulesApply) {
  auto none = Upload({}, "用户主动选择 Qlog");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(*none.error, QuorvelClientError::transport("没有可上传的日志文件"));
  EXPECT_EQ(none.error->description(), "网络错误：没有可上传的日志文件");
  EXPECT_EQ(server_.accepted(), 0);

  // A non-zero code decides first, so a null result beside it is still a business error. With code
  // 0, an absent result and a null one both count as a missing payload.
  struct Case {
    const char* what;
    std::string envelope;
    QuorvelClientError error;
  } cases[] = {
      {"business error", R"({"code":40012,"message":"too big","result":null})",
       QuorvelClientError::business(40012, "too big")},
      {"no result", R"({"code":0,"message":"ok"})", QuorvelClientError::missingPayload()},
      {"null result", R"({"code":0,"message":"ok","result":null})",
       QuorvelClientError::missingPayload()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.SetReply(Answer(c.envelope));
    auto answer = Upload({kFiles[0]}, "用户主动选择 Qlog");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(*answer.error, c.error);
  }
}

}  // namespace
